#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTreeView>
#include <QVBoxLayout>

#include "gui/Looks.h"
#include "gui/testing/NextModal.h"

namespace {

const char* const kLooks[] = {"CMyVisualManager",     "CMyVisualManagerXP",     "CMyWinXPVisualManager",
                              "CMyVisualManager2003", "CMyVisualManager2007",   "CMyVisualManagerVS2005"};
const QColor kIconBlue(40, 90, 170);

QImage Canvas(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(Qt::magenta);
  return image;
}

TEST(LooksTest, TheFourDrawingsInEveryLookSwitchedAtRunTime) {
  guitest::App();
  EXPECT_EQ(CreateLook("CBCGPVisualManager"), nullptr);
  for (const char* name : kLooks) {
    CMyVisualManager* look = CreateLook(name);
    ASSERT_NE(look, nullptr) << name;
    ApplyLook(look);  // switching at run time: each pass replaces the previous look
    const QPalette palette = look->LookPalette();

    // Task pane background.
    QImage pane = Canvas(60, 40);
    {
      QPainter painter(&pane);
      look->OnFillPaneBackground(painter, pane.rect());
    }
    EXPECT_EQ(pane.pixelColor(30, 20), QColor(250, 248, 248)) << name;

    // Group captions: state icon 582 expanded, 583 collapsed, none without an icon.
    QImage expanded = Canvas(220, 25), collapsed = Canvas(220, 25), plain = Canvas(220, 25);
    {
      QPainter a(&expanded), b(&collapsed), c(&plain);
      look->OnDrawTasksGroupCaption(a, expanded.rect(), "File Servers", true, true, false);
      look->OnDrawTasksGroupCaption(b, collapsed.rect(), "File Servers", true, false, false);
      look->OnDrawTasksGroupCaption(c, plain.rect(), "File Servers", false, true, true);
    }
    EXPECT_EQ(expanded.pixelColor(13, 12), kIconBlue) << name;
    EXPECT_EQ(collapsed.pixelColor(13, 12), kIconBlue) << name;
    EXPECT_NE(expanded.copy(10, 4, 17, 17), collapsed.copy(10, 4, 17, 17)) << name;
    EXPECT_NE(plain.pixelColor(13, 12), kIconBlue) << name;
    EXPECT_NE(plain.pixelColor(200, 2), plain.pixelColor(200, 22)) << name;  // a gradient, not a fill
    if (std::string(name) == "CMyVisualManager2003") {
      expanded.save(QString(VARNEL_SCREENSHOT_DIR) + "/look_caption_expanded.png");
      collapsed.save(QString(VARNEL_SCREENSHOT_DIR) + "/look_caption_collapsed.png");
    }

    // Group frame closed on all four sides.
    QImage frame = Canvas(50, 30);
    {
      QPainter painter(&frame);
      look->OnDrawTaskGroupFrame(painter, frame.rect());
    }
    const QColor pen = palette.color(QPalette::Mid);
    for (const QPoint p : {QPoint(25, 0), QPoint(0, 15), QPoint(49, 15), QPoint(25, 29)}) {
      EXPECT_EQ(frame.pixelColor(p), pen) << name << " " << p.x() << "," << p.y();
    }

    // Grids: uniform dark outer frame, window colour inside; an edit keeps the base style's border.
    QWidget window;
    auto* grid = new QTreeView(&window);
    auto* edit = new QLineEdit(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(grid);
    layout->addWidget(edit);
    window.resize(240, 160);
    window.show();
    QApplication::processEvents();
    const QImage g = grid->grab().toImage();
    const QColor dark = palette.color(QPalette::Dark);
    EXPECT_EQ(g.pixelColor(0, g.height() / 2), dark) << name;
    EXPECT_EQ(g.pixelColor(g.width() / 2, 0), dark) << name;
    EXPECT_EQ(g.pixelColor(g.width() - 1, g.height() / 2), dark) << name;
    EXPECT_EQ(g.pixelColor(g.width() / 2, g.height() - 1), dark) << name;
    EXPECT_EQ(g.pixelColor(1, g.height() / 2), palette.color(QPalette::Base)) << name;
    if (std::string(name) == "CMyVisualManager") {
      // The edit keeps the base style's sunken border: dark on the left, light on the right.
      const QImage e = edit->grab().toImage();
      EXPECT_NE(e.pixelColor(0, e.height() / 2), e.pixelColor(e.width() - 1, e.height() / 2));
    }
    guitest::SaveScreenshot(&window, VARNEL_SCREENSHOT_DIR, QString("look_%1").arg(name));
  }
}

}  // namespace
