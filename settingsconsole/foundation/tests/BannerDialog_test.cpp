/*
 * Checks the banner strip that dialogs attach at their top, the page header of the banner wizard,
 * a button that ignores input, and the console's shared state. Dialog tests build RecipientDialog,
 * note its geometry, then call Init and compare. Painted results are read as pixels from a grab,
 * where TestIcon's two colours and a darkness threshold show where icon and text landed. Each test
 * calls guitest::App() before it makes its first widget, since Qt widgets need an application
 * object.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWizardPage>

#include "gui/DialogUnits.h"
#include "gui/testing/NextModal.h"
#include "settingsconsole/foundation/BannerDialog.h"
#include "settingsconsole/foundation/ConsoleShared.h"

namespace {

const QString kShots = QStringLiteral(VARNEL_SCREENSHOT_DIR);

// Red with a blue square from 8 to 23 in both directions, so a probe at the icon's corner finds
// red and one 16 pixels further in finds blue. The pair helps to tell a correctly placed icon from
// a shifted one.
QIcon TestIcon() {
  QPixmap picture(32, 32);
  picture.fill(QColor(200, 30, 30));
  QPainter painter(&picture);
  painter.fillRect(8, 8, 16, 16, QColor(30, 30, 200));
  return QIcon(picture);
}

// A small add dialog as the console's dialogs are built: controls at fixed
// positions, then the banner in the initialisation.
class RecipientDialog : public CBannerDialog {
 public:
  explicit RecipientDialog(int fontPixels) {
    QFont font("DejaVu Sans");
    font.setPixelSize(fontPixels);
    setFont(font);
    // The units come from the fixed pair 6 and 13 rather than from the font, so the controls get
    // the same places at both tested font sizes.
    const DialogUnits units(6, 13);
    auto* label = new QLabel("Email address:", this);
    label->setObjectName("id1000");
    units.Place(label, 7, 9, 60, 8);
    auto* edit = new QLineEdit(this);
    edit->setObjectName("id1001");
    units.Place(edit, 70, 7, 120, 14);
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("IDOK");
    units.Place(ok, 86, 30, 50, 14);
    resize(units.X(200), units.Y(52));
    ownerDialog_ = this;
  }
  void Init() {
    InitBanner(&banner_, this);
    SetBannerText("Add Email Recipient information.");
    iconResult = banner_.SetIcon(TestIcon());
  }
  bool iconResult = false;
};

TEST(BannerDialogTest, AttachingGrowsTheDialogAndMovesItsControls) {
  guitest::App();
  struct Case {
    int fontPixels, height, iconMargin, textTopMargin;
  };
  for (const Case c : {Case{11, 50, 5, 10}, Case{13, 59, 6, 12}}) {
    RecipientDialog dialog(c.fontPixels);
    dialog.move(40, 30);
    // Must be taken before Init, which grows the dialog and moves the controls; afterwards the old
    // places are gone.
    const QSize before = dialog.size();
    QMap<QString, QPoint> positions;
    for (QWidget* child : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      positions[child->objectName()] = child->pos();
    }
    dialog.Init();
    EXPECT_TRUE(dialog.iconResult);

    CBannerWnd& strip = dialog.banner();
    EXPECT_EQ(strip.BannerHeight(), c.height) << c.fontPixels;
    EXPECT_EQ(strip.iconMargin(), c.iconMargin);
    EXPECT_EQ(strip.textTopMargin(), c.textTopMargin);
    // At 11 pixels the dialog becomes 50 taller at the same width, and the loop below expects each
    // control 50 lower. The window itself stays at 40, 30.
    EXPECT_EQ(dialog.size(), QSize(before.width(), before.height() + c.height));
    EXPECT_EQ(dialog.pos(), QPoint(40, 30));
    for (auto it = positions.begin(); it != positions.end(); ++it) {
      const QWidget* child = dialog.findChild<QWidget*>(it.key());
      EXPECT_EQ(child->pos(), it.value() + QPoint(0, c.height)) << it.key().toStdString();
    }
    EXPECT_EQ(strip.objectName(), "id65520");
    EXPECT_EQ(strip.geometry(), QRect(0, 0, dialog.width(), c.height));
    EXPECT_EQ(strip.position(), CBannerWnd::kTop);
    EXPECT_EQ(strip.iconPlacement(), 5);
    EXPECT_EQ(strip.textFont().family(), "Tahoma");
    EXPECT_EQ(strip.textFont().pointSize(), 9);
    EXPECT_TRUE(strip.verticalGradient());

    dialog.show();
    QApplication::processEvents();
    const QImage shot = dialog.grab().toImage();
    guitest::SaveScreenshot(&dialog, kShots, QString("banner_dialog_%1px").arg(c.fontPixels));
    // White at the top shading into the light bar colour, the black edge on the strip's last row,
    // the icon left and vertically centred.
    EXPECT_GE(shot.pixelColor(dialog.width() - 2, 0).lightness(), 252);
    EXPECT_EQ(shot.pixelColor(dialog.width() / 2, c.height - 1), QColor(Qt::black));
    EXPECT_LT(shot.pixelColor(dialog.width() - 2, c.height - 3).lightness(), 255);
    // Half the strip less half the 32 pixel icon: 50 / 2 - 16 = 9 and 59 / 2 - 16 = 13, the
    // division dropping the remainder.
    const int iconTop = c.height / 2 - 16;
    EXPECT_EQ(shot.pixelColor(c.iconMargin, iconTop), QColor(200, 30, 30));
    EXPECT_EQ(shot.pixelColor(c.iconMargin + 16, iconTop + 16), QColor(30, 30, 200));
    EXPECT_NE(shot.pixelColor(c.iconMargin - 1, iconTop), QColor(200, 30, 30));
  }
}

TEST(BannerDialogTest, NullArgumentsAttachNothingAndDetachedSettingsAreKept) {
  guitest::App();
  RecipientDialog dialog(11);
  const QSize before = dialog.size();
  dialog.InitBanner(nullptr, &dialog);
  dialog.InitBanner(&dialog.banner(), nullptr);
  EXPECT_EQ(dialog.size(), before);
  EXPECT_FALSE(dialog.banner().IsAttached());
  EXPECT_FALSE(dialog.banner().AttachToParent(nullptr));

  // Detached: height, text and icon are only stored.
  CBannerWnd strip;
  EXPECT_EQ(strip.Text(), " ");
  EXPECT_EQ(strip.iconPlacement(), 2);
  strip.SetBannerHeight(40);
  EXPECT_EQ(strip.BannerHeight(), 40);
  // An empty icon is accepted too: the call answers true and the placement goes from 2 to 5,
  // though the icon size stays at zero.
  EXPECT_TRUE(strip.SetIcon(QIcon()));
  EXPECT_EQ(strip.iconPlacement(), 5);
  EXPECT_EQ(strip.iconSize(), QSize(0, 0));
}

TEST(BannerDialogTest, LongTextWrapsAndAWhiteBarColourGivesAPlainStrip) {
  guitest::App();
  RecipientDialog dialog(11);
  QPalette white = dialog.palette();
  white.setColor(QPalette::Midlight, Qt::white);
  dialog.setPalette(white);
  dialog.Init();
  dialog.SetBannerText("Add the address that alerts are sent to. Alerts of every rule that names this "
                       "recipient go to this address, one message per alert.");
  dialog.show();
  QApplication::processEvents();
  guitest::SaveScreenshot(&dialog, kShots, "banner_dialog_wrapped_white");
  const QImage shot = dialog.grab().toImage();
  // Row 47 is the same height - 3 that the first test probes for a shade on the 50 pixel strip;
  // with a white bar colour it must stay pure white.
  EXPECT_EQ(shot.pixelColor(dialog.width() - 2, 47), QColor(Qt::white));
  // Text on a second line (well below the first line's top at 13).
  bool inkOnSecondLine = false;
  // Starts right of the icon, which covers 5 to 36. Both icon colours have a lightness of 115 and
  // would pass for text here.
  for (int x = 40; x < dialog.width() - 10 && !inkOnSecondLine; ++x) {
    for (int y = 28; y < 44; ++y) {
      if (shot.pixelColor(x, y).lightness() < 128) inkOnSecondLine = true;
    }
  }
  EXPECT_TRUE(inkOnSecondLine);
}

TEST(BannerDialogTest, ResizingAnAttachedStripMovesControlsBack) {
  guitest::App();
  RecipientDialog dialog(11);
  dialog.Init();
  const QSize grown = dialog.size();
  const QPoint ok = dialog.findChild<QWidget*>("IDOK")->pos();
  // The strip was 50 high at this font size, so 30 must take back 20 from the dialog's height and
  // from the OK button's y.
  dialog.banner().SetBannerHeight(30);
  EXPECT_EQ(dialog.size(), QSize(grown.width(), grown.height() - 20));
  EXPECT_EQ(dialog.findChild<QWidget*>("IDOK")->pos(), ok - QPoint(0, 20));
  EXPECT_EQ(dialog.banner().geometry(), QRect(0, 0, dialog.width(), 30));
}

class ThreePageWizard : public CBannerProperySheet {
 public:
  explicit ThreePageWizard(int headerHeight) : CBannerProperySheet("Add Rule") {
    for (int i = 0; i < 3; ++i) {
      auto* page = new QWizardPage;
      page->setObjectName(QString("id%1").arg(140 + i));
      auto* label = new QLabel(QString("Page %1").arg(i + 1), page);
      label->move(10, 10);
      addPage(page);
    }
    EnablePageHeader(headerHeight);
    SetHeaderIcon(TestIcon());
    // Two descriptions for three pages, in page order; the third page has none, which the header
    // test relies on.
    AddPageDescription("Choose the file server the rule watches.");
    AddPageDescription("Choose the events.");
    resize(480, 360);
  }
};

// QRect's bottom and right are the last pixels inside, so both loops include them. Lightness under
// 100 counts as ink; TestIcon's two colours both come to 115, so the icon alone never does.
bool HasInk(const QImage& image, QRect area) {
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (image.pixelColor(x, y).lightness() < 100) return true;
    }
  }
  return false;
}

TEST(BannerWizardTest, HeaderShowsIconAndThePagesDescription) {
  guitest::App();
  ThreePageWizard wizard(55);
  wizard.show();
  QApplication::processEvents();
  QWidget* header = wizard.findChild<QWidget*>("pageHeader");
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->geometry(), QRect(0, 0, wizard.width(), 55));
  // The first page sits below the header.
  EXPECT_GE(wizard.page(wizard.pageIds()[0])->mapTo(&wizard, QPoint(0, 0)).y(), 55);

  const QRect description(47, 17, 200, 16);
  for (int page = 0; page < 3; ++page) {
    QApplication::processEvents();
    EXPECT_EQ(wizard.CurrentPageIndex(), page);
    const QImage shot = header->grab().toImage();
    guitest::SaveScreenshot(&wizard, kShots, QString("banner_wizard_page%1").arg(page + 1));
    // The 32 pixel icon centred in 55 starts at (55 - 32) / 2 = 11, so row 11 is its first.
    EXPECT_EQ(shot.pixelColor(3, 11), QColor(200, 30, 30)) << page;
    // Pages 0 and 1 have a description and page 2 has none, so its text area must be blank rather
    // than keep the previous page's text.
    EXPECT_EQ(HasInk(shot, description), page < 2) << page;
    wizard.next();
  }
}

TEST(BannerWizardTest, HeaderNoTallerThanTheIconDrawsNothing) {
  guitest::App();
  ThreePageWizard wizard(32);
  wizard.show();
  QApplication::processEvents();
  QWidget* header = wizard.findChild<QWidget*>("pageHeader");
  ASSERT_NE(header, nullptr);
  const QImage shot = header->grab().toImage();
  // By the centring above, an icon in a header of 32 would start at row (32 - 32) / 2 = 0, so this
  // pixel would be red if it were drawn.
  EXPECT_NE(shot.pixelColor(3, 0), QColor(200, 30, 30));
  EXPECT_FALSE(HasInk(shot, QRect(47, 0, 200, 31)));
}

TEST(ExButtonTest, NeverClicksNorLooksPressed) {
  guitest::App();
  QWidget view;
  view.resize(300, 60);
  auto* band = new CBGGPExButton("Users", &view);
  band->setGeometry(0, 0, 300, 30);
  view.show();
  QApplication::processEvents();
  QSignalSpy clicked(band, &QPushButton::clicked);
  QSignalSpy pressed(band, &QPushButton::pressed);
  const QImage idle = band->grab().toImage();
  QTest::mousePress(band, Qt::LeftButton, {}, QPoint(20, 10));
  EXPECT_FALSE(band->isDown());
  EXPECT_EQ(band->grab().toImage(), idle);
  QTest::mouseRelease(band, Qt::LeftButton, {}, QPoint(20, 10));
  QTest::mouseDClick(band, Qt::LeftButton, {}, QPoint(20, 10));
  QTest::mouseMove(band, QPoint(40, 12));
  // Space would click an ordinary QPushButton, so the keyboard needs its own check.
  QTest::keyClick(band, Qt::Key_Space);
  EXPECT_EQ(clicked.count(), 0);
  EXPECT_EQ(pressed.count(), 0);
  EXPECT_EQ(band->grab().toImage(), idle);
  guitest::SaveScreenshot(&view, kShots, "ex_button_band");
}

TEST(ConsoleSharedTest, CurrentFileServerAndDialogFont) {
  guitest::App();
  EXPECT_EQ(CurrentFileServer(), "");
  SetCurrentFileServer("FS01");
  EXPECT_EQ(CurrentFileServer(), "FS01");
  SetCurrentFileServer("");
  const QFont font = DialogFont();
  EXPECT_EQ(font.family(), "Tahoma");
  EXPECT_EQ(font.pointSize(), 9);
  // Tahoma is not installed here: it falls back to a real font rather than a default bitmap one.
  EXPECT_TRUE(QFontInfo(font).family().startsWith("DejaVu")) << QFontInfo(font).family().toStdString();
  {
    // The inner block ends the object's life, and with it the wait cursor; the check after the
    // block depends on that.
    CWaitCursor wait;
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  }
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
