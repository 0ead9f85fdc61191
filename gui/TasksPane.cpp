/*
 * Keeps a list of groups and turns it into rectangles that painting and hit testing share. Adding
 * a group, task or window, or collapsing a group, edits groups_ and then calls RecalcLayout, which
 * sizes the scroll bar, stores each caption, body and task rectangle in pane coordinates with
 * scrolling already applied, and moves the child windows. paintEvent and mousePressEvent only read
 * those rectangles, so a change to groups_ needs a new layout before it shows or can be clicked.
 * Moving the scroll bar runs the layout again, and a click on a task ends in a queued taskCommand.
 */
#include "gui/TasksPane.h"

#include <QApplication>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

#include "gui/Looks.h"

namespace {

constexpr int kPadding = 5;     // group frame to its contents
constexpr int kTaskGap = 2;

// Null when the application's style is not a CMyVisualManager; paintEvent then draws with plain
// palette colours.
const CMyVisualManager* Look() { return qobject_cast<const CMyVisualManager*>(QApplication::style()); }

}  // namespace

CTasksPane::CTasksPane(QWidget* parent) : QWidget(parent), scrollBar_(new QScrollBar(Qt::Vertical, this)) {
  // Qt no longer erases the background before painting, so paintEvent has to fill the whole
  // rectangle itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  scrollBar_->setObjectName("taskPaneScrollBar");
  scrollBar_->hide();
  // Scrolling moves no pixels: the layout is computed again with the bar's new value as its
  // offset.
  connect(scrollBar_, &QScrollBar::valueChanged, this, [this] { RecalcLayout(); });
}

// With no pane caption, gaps of 15 and two collapsed groups with 25 pixel captions this gives 15 +
// 2 * (25 + 0 + 15) = 95. RecalcLayout compares the result with the pane's height to decide on
// scrolling, so it must add up the same parts that the layout places.
int CTasksPane::ContentHeight() const {
  int height = CaptionStripHeight() + vertOffset_;
  for (const Group& group : groups_) height += CaptionHeightOf() + BodyHeight(group) + vertOffset_;
  return height;
}

void CTasksPane::SetCaption(const QString& caption) {
  caption_ = caption;
  setWindowTitle(caption);
  RecalcLayout();
}

// Groups are only ever appended, so an index handed out here stays valid for the pane's lifetime.
int CTasksPane::AddGroup(const QString& name, bool bottom, bool special, const QIcon& icon) {
  Group group;
  group.name = name;
  group.bottom = bottom;
  group.special = special;
  group.icon = icon;
  groups_.push_back(std::move(group));
  RecalcLayout();
  return GetGroupCount() - 1;
}

void CTasksPane::SetIconsList(const QList<QPixmap>& icons) {
  icons_ = icons;
  RecalcLayout();
}

int CTasksPane::AddTask(int group, const QString& name, int commandId, std::intptr_t data, int icon) {
  if (group < 0 || group >= GetGroupCount()) return -1;
  groups_[group].tasks.push_back({name, commandId, data, QRect(), icon});
  RecalcLayout();
  return static_cast<int>(groups_[group].tasks.size()) - 1;
}

QPixmap CTasksPane::GetTaskIcon(int group, int task) const {
  if (group < 0 || group >= GetGroupCount()) return {};
  const std::vector<Task>& tasks = groups_[group].tasks;
  if (task < 0 || task >= static_cast<int>(tasks.size())) return {};
  // QList::value answers a null pixmap for an index outside the list, which covers -1 and tasks
  // added before their icons.
  return icons_.value(tasks[task].icon);
}

// One height serves all tasks, so a single tall icon raises every line: a 16 pixel font alone
// gives 20, and a 32 pixel icon anywhere in the list makes it 34.
int CTasksPane::TaskHeight() const {
  int height = fontMetrics().height() + 4;
  for (const QPixmap& icon : icons_) height = std::max(height, icon.height() + 2);
  return height;
}

bool CTasksPane::AddWindow(int group, QWidget* window, int height) {
  if (group < 0 || group >= GetGroupCount() || window == nullptr) return false;
  // Reparenting hides a widget; the layout below shows it again unless its group is collapsed.
  if (window->parentWidget() != this) window->setParent(this);
  groups_[group].windows.push_back({window, height});
  RecalcLayout();
  return true;
}

bool CTasksPane::CollapseGroup(int group, bool collapse) {
  if (group < 0 || group >= GetGroupCount()) return false;
  groups_[group].collapsed = collapse;
  RecalcLayout();
  return true;
}

bool CTasksPane::IsGroupCollapsed(int group) const {
  return group >= 0 && group < GetGroupCount() && groups_[group].collapsed;
}

QString CTasksPane::GetGroupName(int group) const {
  return group >= 0 && group < GetGroupCount() ? groups_[group].name : QString();
}

QRect CTasksPane::GetGroupCaptionRect(int group) const {
  return group >= 0 && group < GetGroupCount() ? groups_[group].caption : QRect();
}

QRect CTasksPane::GetTaskRect(int group, int task) const {
  if (group < 0 || group >= GetGroupCount()) return QRect();
  const Group& g = groups_[group];
  return task >= 0 && task < static_cast<int>(g.tasks.size()) ? g.tasks[task].rect : QRect();
}

int CTasksPane::CaptionStripHeight() const {
  return caption_.isEmpty() ? 0 : fontMetrics().height() + 8;
}

int CTasksPane::CaptionHeightOf() const {
  // Measured in bold because paintEvent draws the group captions in bold.
  QFont bold = font();
  bold.setBold(true);
  return std::max(captionHeight_, QFontMetrics(bold).height() + 4);
}

// Two tasks of 20 pixels give 2 * (20 + 2) + 2 * 5 = 54, and a window of 100 more makes it 154. A
// group with no contents answers 0 rather than bare padding, and paintEvent then draws no frame
// for it.
int CTasksPane::BodyHeight(const Group& group) const {
  if (group.collapsed) return 0;
  int height = 0;
  const int taskHeight = TaskHeight();
  for (size_t i = 0; i < group.tasks.size(); ++i) height += taskHeight + kTaskGap;
  for (const Window& window : group.windows) height += window.height;
  return height == 0 ? 0 : height + 2 * kPadding;
}

void CTasksPane::RecalcLayout() {
  // Groups taller than the pane scroll under a bar at its right edge.
  const int content = ContentHeight();
  const bool scrolls = content > height() && height() > 0;
  const int barWidth = scrolls ? scrollBar_->sizeHint().width() : 0;
  if (scrolls) {
    // Setting the range can clamp the value and emit valueChanged, which would enter RecalcLayout
    // again from inside itself. The clamped value is picked up below when the offset is read.
    const QSignalBlocker quiet(scrollBar_);
    // The value is the number of pixels scrolled off the top: content of 500 in a pane of 300
    // gives a range of 0 to 200.
    scrollBar_->setRange(0, content - height());
    scrollBar_->setPageStep(height());
    scrollBar_->setSingleStep(std::max(1, CaptionHeightOf()));
    scrollBar_->setGeometry(this->width() - barWidth, 0, barWidth, height());
    scrollBar_->show();
    // Keeps the bar above child windows that were added to the pane after it.
    scrollBar_->raise();
  } else {
    scrollBar_->hide();
  }
  // A hidden bar keeps its old value, so it counts only while the content really overflows.
  const int offset = scrolls ? scrollBar_->value() : 0;
  const int width = std::max(0, this->width() - 2 * horzMargin_ - barWidth);
  const int captionHeight = CaptionHeightOf();
  const int taskHeight = TaskHeight();
  auto place = [&](Group& group, int top) {
    group.caption = QRect(horzMargin_, top, width, captionHeight);
    group.body = QRect(horzMargin_, top + captionHeight, width, BodyHeight(group));
    int y = group.body.top() + kPadding;
    for (Task& task : group.tasks) {
      // An empty rectangle contains no point, so the tasks of a collapsed group cannot be hit in
      // mousePressEvent.
      task.rect = group.collapsed ? QRect() : QRect(horzMargin_ + kPadding, y, width - 2 * kPadding, taskHeight);
      if (!group.collapsed) y += taskHeight + kTaskGap;
    }
    for (Window& window : group.windows) {
      // The QPointer turns null when the widget is deleted elsewhere.
      if (window.widget == nullptr) continue;
      if (group.collapsed) {
        window.widget->hide();
        continue;
      }
      window.widget->setGeometry(horzMargin_ + kPadding, y, width - 2 * kPadding, window.height);
      window.widget->show();
      y += window.height;
    }
  };
  int top = CaptionStripHeight() + vertOffset_ - offset;
  for (Group& group : groups_) {
    if (group.bottom) continue;
    place(group, top);
    top += captionHeight + BodyHeight(group) + vertOffset_;
  }
  // Bottom groups are placed upwards from the lower edge, last one first, so they still read in
  // the order they were added. In a pane of 400 without scrolling the edge is 400 - 15 = 385, and
  // a group with a 25 pixel caption and a 54 pixel body starts at 306. While scrolling, the end of
  // the content replaces the pane's lower edge.
  int bottom = std::max(height(), content) - offset - vertOffset_;
  for (auto it = groups_.rbegin(); it != groups_.rend(); ++it) {
    if (!it->bottom) continue;
    bottom -= captionHeight + BodyHeight(*it);
    // Never higher than the end of the top groups, so the two stacks do not overlap.
    place(*it, std::max(bottom, top));
    bottom -= vertOffset_;
  }
  update();
}

// The base version uses only the command; the group, task and data are there for overrides. With
// this pane as the context object, a queued call is dropped if the pane is destroyed before it
// runs.
void CTasksPane::OnClickTask(int, int, int commandId, std::intptr_t) {
  // Issued after the click, as a posted command would be.
  QMetaObject::invokeMethod(this, [this, commandId] { emit taskCommand(commandId); }, Qt::QueuedConnection);
}

void CTasksPane::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const CMyVisualManager* look = Look();
  if (look != nullptr) {
    look->OnFillPaneBackground(painter, rect());
  } else {
    painter.fillRect(rect(), palette().color(QPalette::Base));
  }
  if (!caption_.isEmpty()) {
    const QRect strip(0, 0, width(), CaptionStripHeight());
    painter.fillRect(strip, palette().color(QPalette::Mid));
    painter.setPen(LegibleOn(palette().color(QPalette::Base), palette().color(QPalette::Mid), 4.5));
    painter.drawText(strip.adjusted(6, 0, -6, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption_);
  }
  QFont bold = font();
  bold.setBold(true);
  for (const Group& group : groups_) {
    painter.setFont(bold);
    if (look != nullptr) {
      look->OnDrawTasksGroupCaption(painter, group.caption, group.name, !group.icon.isNull(), !group.collapsed,
                                    group.special);
    } else {
      painter.fillRect(group.caption, palette().color(group.special ? QPalette::Highlight : QPalette::Button));
      painter.setPen(palette().color(group.special ? QPalette::HighlightedText : QPalette::ButtonText));
      painter.drawText(group.caption.adjusted(5, 0, -5, 0), Qt::AlignLeft | Qt::AlignVCenter, group.name);
    }
    painter.setFont(font());
    if (group.collapsed || group.body.height() == 0) continue;
    painter.fillRect(group.body, palette().color(QPalette::Base));
    if (look != nullptr) {
      look->OnDrawTaskGroupFrame(painter, group.body);
    } else {
      painter.setPen(palette().color(QPalette::Mid));
      // A one pixel pen draws the right and bottom sides one pixel beyond the rectangle, hence the
      // shrinking.
      painter.drawRect(group.body.adjusted(0, 0, -1, -1));
    }
    painter.setPen(palette().color(QPalette::Link));
    for (const Task& task : group.tasks) {
      QRect text = task.rect;
      const QPixmap icon = icons_.value(task.icon);
      if (!icon.isNull()) {
        painter.drawPixmap(text.left(), text.top() + (text.height() - icon.height()) / 2, icon);
        text.setLeft(text.left() + icon.width() + 3);
      }
      painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, task.name);
    }
  }
}

void CTasksPane::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  const QPoint at = event->position().toPoint();
  for (int g = 0; g < GetGroupCount(); ++g) {
    Group& group = groups_[g];
    if (group.caption.contains(at)) {
      // A caption click ends here even when collapsing is off, so it is not passed on to the
      // parent.
      if (collapseEnabled_) CollapseGroup(g, !group.collapsed);
      return;
    }
    for (int t = 0; t < static_cast<int>(group.tasks.size()); ++t) {
      if (group.tasks[t].rect.contains(at)) {
        OnClickTask(g, t, group.tasks[t].commandId, group.tasks[t].data);
        return;
      }
    }
  }
  QWidget::mousePressEvent(event);
}

void CTasksPane::wheelEvent(QWheelEvent* event) {
  if (!scrollBar_->isVisible()) return QWidget::wheelEvent(event);
  // The bar turns the wheel movement into a new value, whose signal runs the layout again.
  QApplication::sendEvent(scrollBar_, event);
}

void CTasksPane::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  RecalcLayout();
}
