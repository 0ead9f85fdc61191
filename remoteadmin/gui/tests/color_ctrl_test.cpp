/*
 * Draws CColorCtrl over two base classes, QLabel and CImageStatic, and judges the colours by the
 * pixels of grabbed images. The rendering tests set a control's public colour fields, show its
 * window, grab the control and then sample a corner or count nearly matching pixels. The colour
 * choice is also checked without painting: Choose gets a settings record, a control kind and a
 * palette, and its answer is compared with a table. Blinking depends on a running event loop, so
 * the tests wait with QTest::qWait where a phase has to change.
 */
#include "remoteadmin/gui/ColorCtrl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <chrono>
#include <memory>
#include <thread>

#include "remoteadmin/gui/ImageStatic.h"

namespace {

// The same values as the background blink colours that SetUpBanner sets, so a corner pixel can be
// compared exactly.
const QColor kLightYellow(255, 245, 180);
const QColor kBlue(0, 0, 255);

// The folder is created first, because QImage::save does not create missing directories. The
// result of the save is ignored, so an unwritable folder does not fail a test.
void SaveScreenshot(const QImage& image, const QString& name) {
  QDir().mkpath(VARNEL_SCREENSHOT_DIR);
  image.save(QString(VARNEL_SCREENSHOT_DIR) + "/" + name + ".png");
}

// How many pixels of the image are (nearly) the colour.
int CountNear(const QImage& image, const QColor& color) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor p = image.pixelColor(x, y);
      // Each channel must differ by less than 40, which lets smoothed text edges count. The light
      // yellow (255, 245, 180) is not taken for white, since its blue is 75 away from 255.
      if (std::abs(p.red() - color.red()) < 40 && std::abs(p.green() - color.green()) < 40 &&
          std::abs(p.blue() - color.blue()) < 40) {
        ++count;
      }
    }
  }
  return count;
}

// The settings views' banner set-up, blinking fast for the test.
template <class Banner>
void SetUpBanner(Banner& banner) {
  // The interval and both colour sets are filled in before StartBlink, so the first phase already
  // has its colours.
  QFont font("Tahoma");
  font.setPixelSize(14);
  font.setWeight(QFont::Medium);
  banner.setFont(font);
  banner.m_blinkInterval = 40;
  banner.m_backgroundColor = RgbColor(0, 0, 255);
  banner.m_textBlinkColors[0] = RgbColor(0, 0, 0);
  banner.m_textBlinkColors[1] = RgbColor(255, 255, 255);
  banner.m_backgroundBlinkColors[0] = RgbColor(255, 245, 180);
  banner.m_backgroundBlinkColors[1] = RgbColor(0, 0, 255);
  banner.StartBlink();
}

// Empty on purpose: only the type parameter matters. Each typed test runs once for every base
// class in Bases.
template <class Base>
class ColorCtrlTest : public ::testing::Test {};

using Bases = ::testing::Types<QLabel, CImageStatic>;
TYPED_TEST_SUITE(ColorCtrlTest, Bases);

TYPED_TEST(ColorCtrlTest, BannerBlinksBetweenItsColourSets) {
  QWidget window;
  window.resize(420, 40);
  auto* banner = new CColorCtrl<TypeParam>(&window);
  banner->setText("Update agent on all file servers to apply new settings.");
  banner->setGeometry(0, 0, 420, 40);
  // The branch is discarded at compile time for QLabel, so SetImage has to exist only where the
  // base is CImageStatic.
  if constexpr (std::is_same_v<TypeParam, CImageStatic>) {
    QPixmap icon(16, 16);
    icon.fill(Qt::red);
    banner->SetImage(icon);
  }
  SetUpBanner(*banner);
  window.show();
  ASSERT_TRUE(banner->IsBlinkTimerRunning());

  // Each look reads the phase and grabs at once (no events run in between),
  // until both phases were seen.
  bool seen[2] = {false, false};
  // Bounds the loop: a banner that never changes phase ends in the failure below instead of
  // hanging the run.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!(seen[0] && seen[1]) && std::chrono::steady_clock::now() < deadline) {
    const int phase = banner->BlinkPhase();
    const QImage shot = banner->grab().toImage();
    // Sampled near the right edge, at x = 418 in a shot 420 pixels wide, where background is
    // expected rather than text.
    const QColor corner = shot.pixelColor(shot.width() - 2, 2);
    const int pixels = shot.width() * shot.height();
    if (phase == 0) {
      EXPECT_EQ(corner, kLightYellow);
      EXPECT_GT(CountNear(shot, Qt::black), 20) << "black text on light yellow";
      EXPECT_EQ(CountNear(shot, Qt::white), 0);
      // Saved only on the first look at a phase, as seen[phase] is set further down. The type name
      // in the file name keeps the two base classes from overwriting each other's picture.
      if (!seen[0]) SaveScreenshot(shot, QString("banner-%1-phase0").arg(typeid(TypeParam).name()));
    } else {
      EXPECT_EQ(corner, kBlue);
      EXPECT_GT(CountNear(shot, Qt::white), 20) << "white text on blue";
      // A small remainder is allowed: 420 by 40 pixels are 16800, so the limit is 168.
      EXPECT_LT(CountNear(shot, kLightYellow), pixels / 100);
      if (!seen[1]) SaveScreenshot(shot, QString("banner-%1-phase1").arg(typeid(TypeParam).name()));
    }
    seen[phase] = true;
    // Runs the event loop, without which the blink timer could not fire and the phase would stay
    // the same. The wait is shorter than the 40 ms blink interval.
    QTest::qWait(15);
  }
  EXPECT_TRUE(seen[0] && seen[1]) << "the banner did not blink";
}

TYPED_TEST(ColorCtrlTest, WithoutColoursItIsPlain) {
  QWidget window;
  window.resize(300, 30);
  // Both controls are declared after the window, so they are destroyed before it and leave its
  // child list. In the reverse order the window would delete objects that live on the stack.
  TypeParam plain("Plain text", &window);
  CColorCtrl<TypeParam> colored(&window);
  colored.setText("Plain text");
  plain.setGeometry(0, 0, 300, 30);
  colored.setGeometry(0, 0, 300, 30);
  window.show();
  // The uncoloured control must match its bare base class pixel for pixel, not just roughly.
  const QImage expected = plain.grab().toImage();
  EXPECT_EQ(colored.grab().toImage(), expected);
  EXPECT_FALSE(colored.IsBlinkTimerRunning());

  // Coloured, then every colour taken away again: plain once more.
  colored.m_textColor = RgbColor(200, 0, 0);
  colored.m_backgroundColor = RgbColor(0, 120, 0);
  colored.update();
  const QImage red = colored.grab().toImage();
  EXPECT_EQ(red.pixelColor(red.width() - 2, 2), QColor(0, 120, 0));
  EXPECT_GT(CountNear(red, QColor(200, 0, 0)), 5);
  colored.m_textColor = kColorUnset;
  colored.m_backgroundColor = kColorUnset;
  colored.update();
  EXPECT_EQ(colored.grab().toImage(), expected);
}

TEST(ColorCtrlWindowTest, BlinkingStopsWithItsWindow) {
  auto window = std::make_unique<QWidget>();
  auto* banner = new CColorCtrl<CImageStatic>(window.get());
  banner->setText("banner");
  SetUpBanner(*banner);
  window->show();
  // A QPointer turns null when its object is destroyed, so both pointers are taken before the
  // window goes and can be asked afterwards.
  QPointer<QTimer> timer = banner->BlinkTimer();
  ASSERT_FALSE(timer.isNull());
  EXPECT_TRUE(timer->isActive());
  QPointer<QWidget> watched = banner;
  window.reset();
  EXPECT_TRUE(watched.isNull());
  EXPECT_TRUE(timer.isNull()) << "the blink timer outlived its window";
  QTest::qWait(100);  // no tick reaches a destroyed control

  // A new banner blinks again from its own start.
  QWidget again;
  CColorCtrl<QLabel> second(&again);
  EXPECT_FALSE(second.IsBlinkTimerRunning());
  SetUpBanner(second);
  EXPECT_TRUE(second.IsBlinkTimerRunning());
  // No events run between StartBlink and this line, so the phase is still the starting one.
  EXPECT_EQ(second.BlinkPhase(), 0);
}

TEST(ColorCtrlChoiceTest, UnsetColoursTakeTheSystemColoursOfTheControlKind) {
  using colorctrl_detail::Choose;
  using colorctrl_detail::Settings;
  const QPalette system = QApplication::palette();
  // The settings hold pointers to these pixmaps, so both must live as long as the table.
  const QPixmap none;
  QPixmap pattern(4, 4);
  pattern.fill(Qt::magenta);
  const ColorValue red = RgbColor(255, 0, 0);
  const ColorValue green = RgbColor(0, 255, 0);

  // The settings are text colour, background colour, pattern, nearest-colours flag and opaque
  // flag. In the last three rows the opaque flag alone gives an opaque result, and nearest colours
  // give one only without a pattern.
  struct Case {
    const char* what;
    Settings settings;
    ColorCtrlKind kind;
    bool handled;
    QColor text;
    QColor background;
    bool opaque;
  } cases[] = {
      {"nothing set: plain", {kColorUnset, kColorUnset, &none, false, false}, ColorCtrlKind::kStatic, false, {}, {},
       false},
      {"text only, static", {red, kColorUnset, &none, false, false}, ColorCtrlKind::kStatic, true, Qt::red,
       system.color(QPalette::Button), false},
      {"text only, edit", {red, kColorUnset, &none, false, false}, ColorCtrlKind::kEdit, true, Qt::red,
       system.color(QPalette::Base), false},
      {"text only, list", {red, kColorUnset, &none, false, false}, ColorCtrlKind::kListBox, true, Qt::red,
       system.color(QPalette::Base), false},
      {"text only, scroll bar: plain", {red, kColorUnset, &none, false, false}, ColorCtrlKind::kScrollBar, false, {},
       {}, false},
      {"background only, button", {kColorUnset, green, &none, false, false}, ColorCtrlKind::kButton, true,
       system.color(QPalette::ButtonText), Qt::green, false},
      {"background only, dialog", {kColorUnset, green, &none, false, false}, ColorCtrlKind::kDialog, true,
       system.color(QPalette::WindowText), Qt::green, false},
      {"pattern only", {kColorUnset, kColorUnset, &pattern, false, false}, ColorCtrlKind::kStatic, true,
       system.color(QPalette::WindowText), system.color(QPalette::Button), false},
      {"system colours", {SystemColor(14), SystemColor(13), &none, false, false}, ColorCtrlKind::kStatic, true,
       system.color(QPalette::HighlightedText), system.color(QPalette::Highlight), false},
      {"opaque flag", {red, green, &none, false, true}, ColorCtrlKind::kStatic, true, Qt::red, Qt::green, true},
      {"nearest colours without pattern", {red, green, &none, true, false}, ColorCtrlKind::kStatic, true, Qt::red,
       Qt::green, true},
      {"nearest colours with pattern", {red, green, &pattern, true, false}, ColorCtrlKind::kStatic, true, Qt::red,
       Qt::green, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const colorctrl_detail::Choice choice = Choose(c.settings, c.kind, system);
    EXPECT_EQ(choice.handled, c.handled);
    // An unhandled control has no chosen colours to compare; the empty ones in its row are
    // placeholders.
    if (!c.handled) continue;
    EXPECT_EQ(choice.text, c.text);
    EXPECT_EQ(choice.background, c.background);
    EXPECT_EQ(choice.opaque, c.opaque);
  }
}

TEST(ColorCtrlChoiceTest, ColourValuesAndKinds) {
  const QPalette system = QApplication::palette();
  EXPECT_EQ(ResolveColor(RgbColor(255, 245, 180), system), QColor(255, 245, 180));
  // Read from the low byte up: FF is red 255, F5 is green 245 and B4 is blue 180.
  EXPECT_EQ(ResolveColor(0x00B4F5FFu, system), QColor(255, 245, 180));  // red in the low byte
  EXPECT_EQ(ResolveColor(SystemColor(15), system), system.color(QPalette::Button));
  EXPECT_EQ(ResolveColor(SystemColor(8), system), system.color(QPalette::WindowText));
  // A system index without a palette entry gives black, while the unset value below gives an
  // invalid colour. The two must stay distinguishable.
  EXPECT_EQ(ResolveColor(SystemColor(99), system), QColor(Qt::black));
  EXPECT_FALSE(ResolveColor(kColorUnset, system).isValid());

  QLabel label;
  QLineEdit edit;
  QPushButton button;
  QScrollBar bar;
  EXPECT_EQ(colorctrl_detail::KindOf(&label), ColorCtrlKind::kStatic);
  EXPECT_EQ(colorctrl_detail::KindOf(&edit), ColorCtrlKind::kEdit);
  EXPECT_EQ(colorctrl_detail::KindOf(&button), ColorCtrlKind::kButton);
  EXPECT_EQ(colorctrl_detail::KindOf(&bar), ColorCtrlKind::kScrollBar);
}

TEST(ColorCtrlPatternTest, PatternAndOpaqueTextBackground) {
  QWidget window;
  CColorCtrl<QLabel> label(&window);
  label.setText("MMMM");
  label.setAlignment(Qt::AlignCenter);
  label.setGeometry(0, 0, 200, 40);
  QPixmap pattern(8, 8);
  pattern.fill(Qt::magenta);
  // The pattern covers the control even though a background colour is set. That colour appears
  // only behind the text, and only once m_opaque is on.
  label.m_backgroundPattern = pattern;
  label.m_backgroundColor = RgbColor(0, 255, 0);
  label.m_textColor = RgbColor(0, 0, 0);
  window.show();
  QImage shot = label.grab().toImage();
  EXPECT_EQ(shot.pixelColor(1, 1), QColor(Qt::magenta));
  EXPECT_EQ(CountNear(shot, Qt::green), 0) << "transparent text background";

  label.m_opaque = true;
  label.update();
  shot = label.grab().toImage();
  SaveScreenshot(shot, "pattern-opaque");
  // The corner lies outside the centred text, so it still shows the pattern when the text's
  // rectangle is filled.
  EXPECT_EQ(shot.pixelColor(1, 1), QColor(Qt::magenta));
  EXPECT_GT(CountNear(shot, Qt::green), 20) << "the text's rectangle in the background colour";
}

}  // namespace
