#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

#include "gui/Looks.h"
#include "gui/testing/LookPixels.h"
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

// A frame with what the consoles show on their window: menu bar, toolbar
// with texts, a push button, a check box, radio buttons, a field and a grid.
struct SampleFrame {
  SampleFrame() {
    QMenu* file = window.menuBar()->addMenu("&File");
    file->addAction("Exit");
    window.menuBar()->addMenu("&View");
    window.menuBar()->addMenu("&Tools")->menuAction()->setEnabled(false);
    QToolBar* bar = window.addToolBar("Standard");
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->addAction("Back")->setEnabled(false);
    bar->addAction("Report Console");
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->addWidget(new QPushButton("Create"));
    layout->addWidget(new QCheckBox("Enable audit"));
    auto* on = new QRadioButton("Windows authentication");
    on->setChecked(true);
    layout->addWidget(on);
    layout->addWidget(new QRadioButton("SQL Server authentication"));
    layout->addWidget(new QLineEdit("agentbox"));
    layout->addWidget(new QTreeView);
    window.setCentralWidget(central);
    window.resize(420, 360);
    window.show();
    QApplication::processEvents();
  }
  // The pen the menu bar's first item is drawn with.
  QColor MenuTextColour() {
    const QRect item = window.menuBar()->actionGeometry(window.menuBar()->actions().front())
                           .translated(window.menuBar()->pos());
    for (const guitest::DrawnText& text : guitest::TextsDrawn(&window)) {
      if (item.contains(text.box.center())) return text.colour;
    }
    return QColor();
  }
  QMainWindow window;
};

std::string Lines(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

// Each look as the consoles' View menu applies it, switched at run time:
// the menu bar's and toolbar's texts, the labels and fields read 4.5:1 on
// what they are drawn on and, in the black style, the controls' edges stand
// out 3:1; the light looks keep black menu texts, also after the black style.
TEST(LooksTest, EveryLookKeepsTextsAndEdgesLegible) {
  guitest::App();
  const QPalette before = QApplication::palette();
  SampleFrame frame;
  const struct {
    int command;
    bool black;
  } looks[] = {{215, false}, {216, true}, {213, false}, {216, true}, {210, false}, {217, false}};
  for (const auto& look : looks) {
    SCOPED_TRACE(look.command);
    ApplyLook(CreateLookForCommand(look.command), look.command >= 216 ? look.command - 215 : -1);
    QApplication::processEvents();
    guitest::SaveScreenshot(&frame.window, VARNEL_SCREENSHOT_DIR, QString("look_texts_%1").arg(look.command));
    const std::vector<guitest::DrawnText> texts = guitest::TextsDrawn(&frame.window);
    for (const char* shown : {"ile", "iew", "Report Console", "Create", "Enable audit", "agentbox"}) {
      EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const auto& t) { return t.text == shown; })) << shown;
    }
    EXPECT_EQ(Lines(guitest::TextsBelow(&frame.window, 4.5)), "");
    if (look.black) {
      EXPECT_EQ(Lines(guitest::OutlinesBelow(&frame.window, 3.0)), "");
    } else {
      EXPECT_EQ(frame.MenuTextColour(), QColor(Qt::black));
    }
  }
  ApplyLook(CreateLookForCommand(215));
  QApplication::setPalette(before);
}

}  // namespace

