/*
 * Checks how a link widget tells its owner that it was pressed, using real mouse and key events
 * from QTest. Owner stands in for the receiving window and records the command numbers in the
 * order they arrive. The tests cover two links with one owner, a link with no owner, an owner
 * destroyed before its link, and the Enter key switched on and off. They need a QApplication that
 * already exists, which App() checks for.
 */
#include "mail/TovikBCGPButtonUrl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <vector>

namespace {

void App() { ASSERT_NE(QApplication::instance(), nullptr); }

// An owner that records the link commands it is told, the way a pane's
// single handler would.
class Owner : public QWidget {
 public:
  std::vector<int> commands;

 protected:
  // The type is compared before the cast, since other events are not CTovikLinkCommandEvent. Those
  // go on to QWidget, which needs them to show and paint the window.
  bool event(QEvent* e) override {
    if (e->type() == kLinkCommandEvent) {
      commands.push_back(static_cast<CTovikLinkCommandEvent*>(e)->command());
      return true;
    }
    return QWidget::event(e);
  }
};

TEST(TovikBCGPButtonUrlTest, ClickTellsTheOwnerItsCommand) {
  App();
  Owner owner;
  CTovikBCGPButtonUrl link(QStringLiteral("Change Connection Properties"), &owner);
  CTovikBCGPButtonUrl other(QStringLiteral("Help"), &owner);
  link.SetOwner(&owner, 1025);
  other.SetOwner(&owner, 249);
  owner.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));

  QTest::mouseClick(&link, Qt::LeftButton);
  // Delivered before the click returns, as the old sent message was.
  ASSERT_EQ(owner.commands, (std::vector<int>{1025}));
  QTest::mouseClick(&other, Qt::LeftButton);
  QTest::mouseClick(&link, Qt::LeftButton);
  EXPECT_EQ(owner.commands, (std::vector<int>{1025, 249, 1025}));
}

// The parent widget is an Owner too, so this shows that being the parent is not enough: a link
// reports only to what SetOwner named.
TEST(TovikBCGPButtonUrlTest, WithoutOwnerAPressTellsNobodyAndKeepsMinusOne) {
  App();
  Owner bystander;
  CTovikBCGPButtonUrl link(QStringLiteral("Link"), &bystander);
  EXPECT_EQ(link.GetOwner(), nullptr);
  EXPECT_EQ(link.GetCommand(), -1);
  bystander.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&bystander));
  QTest::mouseClick(&link, Qt::LeftButton);
  QTest::keyClick(&link, Qt::Key_Return);
  EXPECT_TRUE(bystander.commands.empty());
}

TEST(TovikBCGPButtonUrlTest, OwnerDestroyedFirstIsForgotten) {
  App();
  QWidget window;
  CTovikBCGPButtonUrl link(QStringLiteral("Link"), &window);
  {
    Owner owner;
    link.SetOwner(&owner, 7);
  }
  EXPECT_EQ(link.GetOwner(), nullptr);
  link.click();  // must not reach a dead object
}

TEST(TovikBCGPButtonUrlTest, EnterNotifiesOnceUnlessTurnedOff) {
  App();
  // Declared before the dialog, so it is destroyed after it and outlives the link, which the
  // dialog owns as its child.
  Owner owner;
  QDialog dialog;  // in a dialog Enter would otherwise also press a default button
  auto* layout = new QVBoxLayout(&dialog);
  auto* edit = new QLineEdit(&dialog);
  auto* link = new CTovikBCGPButtonUrl(QStringLiteral("Report"), &dialog);
  layout->addWidget(edit);
  layout->addWidget(link);
  link->SetOwner(&owner, 32837);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
    // Cleared for each key, so that a second notification from one press would show up as an extra
    // entry.
    owner.commands.clear();
    QTest::keyClick(link, key);
    EXPECT_EQ(owner.commands, (std::vector<int>{32837})) << "key " << key;
  }

  owner.commands.clear();
  link->SetEnterNotifies(false);
  QTest::keyClick(link, Qt::Key_Return);
  EXPECT_TRUE(owner.commands.empty());
  QTest::mouseClick(link, Qt::LeftButton);  // a click still does
  EXPECT_EQ(owner.commands, (std::vector<int>{32837}));
}

}  // namespace
