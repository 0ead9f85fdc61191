#pragma once
// What the window tests of the GUI programs share: clicks delivered to the shown
// window at a widget's centre (so the window's own hit test picks the
// receiver, as for a user's click), and the look for controls that their
// window cuts off or labels whose text does not fit.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace windowtest {

// Before the application exists: a headless run gets one 1920x1080 screen
// (the offscreen platform's own is 800x600, smaller than the windows' start
// sizes), so the windows open as they do on an ordinary desktop.
inline void UseDesktopSizedOffscreenScreen(const std::string& folder) {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform != nullptr && std::string(platform) != "offscreen") return;
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/offscreen-screen.json";
  std::ofstream(path) << R"({"screens": [{"name": "desktop", "x": 0, "y": 0, "width": 1920, "height": 1080,)"
                      << R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
  ::setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + path).c_str(), 1);
}

// The widget that the window's hit test finds at `widget`'s centre.
inline QWidget* WidgetHitAtCentre(QWidget* widget) {
  QWidget* top = widget->window();
  return top->childAt(widget->mapTo(top, widget->rect().center()));
}

// True when a click at the centre reaches `widget` or one of its children.
inline bool ReceivesMouseAtCentre(QWidget* widget) {
  const QWidget* hit = WidgetHitAtCentre(widget);
  return hit != nullptr && (hit == widget || widget->isAncestorOf(hit));
}

// Press and release of the left button at the widget's centre, delivered to
// its window as the window system delivers them. Returns after the release
// was handled, so a modal dialog the click opens has been run by then.
inline void ClickAtCentre(QWidget* widget) {
  QWidget* top = widget->window();
  QWindow* window = top->windowHandle();
  const QPoint at = widget->mapTo(top, widget->rect().center());
  // Press and release; the next press is never taken for a double-click.
  QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, at);
  QApplication::processEvents();
}

// Same at a point of the widget.
inline void ClickAt(QWidget* widget, QPoint point) {
  QWidget* top = widget->window();
  const QPoint at = widget->mapTo(top, point);
  QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
  QApplication::processEvents();
}

// Every shown widget of `window` that lies partly outside the part of its
// parents that the window shows, and every shown label whose one-line text
// is wider than the label: "class name 'text': why".
inline std::vector<std::string> ClippedControls(QWidget* window) {
  std::vector<std::string> found;
  auto describe = [](QWidget* w) {
    QString text;
    if (auto* label = qobject_cast<QLabel*>(w)) text = label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w)) text = button->text();
    return (QString(w->metaObject()->className()) + " " + w->objectName() + " '" + text + "'").toStdString();
  };
  const QList<QWidget*> children = window->findChildren<QWidget*>();
  for (QWidget* w : children) {
    if (!w->isVisibleTo(window) || w->isWindow() || w->window() != window) continue;
    // Inside a scroll area's viewport the content may move under it.
    bool scrolled = false;
    for (QWidget* p = w->parentWidget(); p != nullptr && p != window; p = p->parentWidget()) {
      if (p->objectName() == QLatin1String("qt_scrollarea_viewport")) scrolled = true;
      for (QScrollBar* bar : p->findChildren<QScrollBar*>(Qt::FindDirectChildrenOnly)) {
        if (bar->isVisible() && bar->maximum() > bar->minimum()) scrolled = true;
      }
    }
    if (scrolled) continue;
    // Qt's own inner parts of composite controls are checked through their control.
    if (w->objectName().startsWith(QLatin1String("qt_"))) continue;
    const QRect inWindow(w->mapTo(window, QPoint(0, 0)), w->size());
    if (w->width() > 0 && w->height() > 0 && !window->rect().contains(inWindow)) {
      found.push_back(describe(w) + ": outside the window " + std::to_string(inWindow.x()) + "," +
                      std::to_string(inWindow.y()) + " " + std::to_string(inWindow.width()) + "x" +
                      std::to_string(inWindow.height()) + " in " + std::to_string(window->width()) + "x" +
                      std::to_string(window->height()));
      continue;
    }
    QWidget* parent = w->parentWidget();
    if (parent != nullptr && parent != window && w->width() > 0 && w->height() > 0 &&
        !parent->rect().contains(w->geometry())) {
      found.push_back(describe(w) + ": outside its parent " + parent->metaObject()->className() + " " +
                      parent->objectName().toStdString());
      continue;
    }
    auto* label = qobject_cast<QLabel*>(w);
    if (label != nullptr && !label->wordWrap() && !label->text().isEmpty() && label->pixmap().isNull()) {
      const QRect room = label->contentsRect();
      QString shown = label->text();
      if (label->textFormat() == Qt::RichText ||
          (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(shown))) {
        QTextDocument document;
        document.setHtml(shown);
        shown = document.toPlainText();
      }
      const int needed = label->fontMetrics().size(Qt::TextShowMnemonic, shown).width();
      if (needed > room.width()) {
        found.push_back(describe(w) + ": text needs " + std::to_string(needed) + " px, the label has " +
                        std::to_string(room.width()));
      }
    }
  }
  return found;
}

// Answers the first modal window shown over `under` (another than it) with
// `answer`, from the event loop the modal runs; stops when destroyed.
class ModalAnswer {
 public:
  ModalAnswer(QWidget* under, std::function<void(QWidget*)> answer) : under_(under), answer_(std::move(answer)) {
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr || modal == under_ || !modal->isVisible()) return;
      timer_.stop();
      className = modal->metaObject()->className();
      title = modal->windowTitle();
      if (auto* box = qobject_cast<QMessageBox*>(modal)) text = box->text();
      answer_(modal);
    });
    timer_.start(10);
  }
  bool Seen() const { return !className.isEmpty(); }

  QString className, title, text;

 private:
  QWidget* under_;
  std::function<void(QWidget*)> answer_;
  QTimer timer_;
};

// A message box answered by a click on the button with `text` (without '&').
inline void ClickBoxButton(QWidget* modal, const QString& text) {
  auto* box = qobject_cast<QMessageBox*>(modal);
  if (box == nullptr) return;
  for (QAbstractButton* button : box->buttons()) {
    if (QString(button->text()).remove('&') == text) {
      ClickAtCentre(button);
      return;
    }
  }
}

// The panes of a main window (gui/PaneScroller) that show a scroll bar: at a
// window's start size none should.
inline std::vector<std::string> ScrollingPanes(QWidget* window) {
  std::vector<std::string> found;
  for (QScrollArea* area : window->findChildren<QScrollArea*>()) {
    if (!area->isVisible() || !area->objectName().endsWith(QLatin1String("Scroller"))) continue;
    for (QScrollBar* bar : {area->horizontalScrollBar(), area->verticalScrollBar()}) {
      if (bar->isVisible()) {
        found.push_back(area->objectName().toStdString() + (bar->orientation() == Qt::Horizontal ? ": scrolls across" : ": scrolls down"));
      }
    }
  }
  return found;
}

inline std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "  " + line + "\n";
  return text;
}

}  // namespace windowtest
