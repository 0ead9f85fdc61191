#pragma once
// A tasks pane: a captioned pane of groups stacked from the top (or, for
// bottom groups, from the bottom), each with a caption, tasks (clickable
// lines that issue a command) and child windows of fixed heights. Captions,
// frames and the background are drawn by the application's look when it is
// one of the console's looks.
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <vector>

class QScrollBar;

class CTasksPane : public QWidget {
  Q_OBJECT

 public:
  explicit CTasksPane(QWidget* parent = nullptr);

  void SetCaption(const QString& caption);
  QString GetCaption() const { return caption_; }

  // Answers the new group's index.
  int AddGroup(const QString& name, bool bottom = false, bool special = false, const QIcon& icon = QIcon());
  // The task icons, by index (AddTask's `icon`); drawn left of the task's text.
  void SetIconsList(const QList<QPixmap>& icons);
  // Answers the task's index in its group, -1 for a group that does not exist.
  // `icon` indexes the icons list; -1 for none.
  int AddTask(int group, const QString& name, int commandId, std::intptr_t data = 0, int icon = -1);
  // The icon a task shows; null when it has none.
  QPixmap GetTaskIcon(int group, int task) const;
  // Makes `window` a child shown in the group, `height` pixels high.
  bool AddWindow(int group, QWidget* window, int height);
  bool CollapseGroup(int group, bool collapse = true);
  bool IsGroupCollapsed(int group) const;
  int GetGroupCount() const { return static_cast<int>(groups_.size()); }
  QString GetGroupName(int group) const;

  // Whether a click on a group's caption collapses or expands it (off by default).
  void EnableGroupCollapse(bool on) { collapseEnabled_ = on; }
  bool IsGroupCollapseEnabled() const { return collapseEnabled_; }
  // Space between groups and the smallest caption height (a caption is never lower than its text).
  void SetGroupVertOffset(int pixels) { vertOffset_ = pixels; }
  int GetGroupVertOffset() const { return vertOffset_; }
  void SetGroupCaptionHeight(int pixels) { captionHeight_ = pixels; }
  int GetGroupCaptionHeight() const { return captionHeight_; }
  // Space between the pane's sides and its groups.
  void SetHorzMargin(int pixels) { horzMargin_ = pixels; RecalcLayout(); }
  int GetHorzMargin() const { return horzMargin_; }

  void RecalcLayout();
  QRect GetGroupCaptionRect(int group) const;
  QRect GetTaskRect(int group, int task) const;

 signals:
  // A task's command, issued after the click has been handled.
  void taskCommand(int commandId);

 protected:
  // A click on a task; this pane issues the task's command.
  virtual void OnClickTask(int group, int task, int commandId, std::intptr_t data);

  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  struct Task {
    QString name;
    int commandId;
    std::intptr_t data;
    QRect rect;
    int icon = -1;
  };
  struct Window {
    QPointer<QWidget> widget;
    int height;
  };
  struct Group {
    QString name;
    bool bottom;
    bool special;
    QIcon icon;
    bool collapsed = false;
    std::vector<Task> tasks;
    std::vector<Window> windows;
    QRect caption;
    QRect body;
  };

  int CaptionStripHeight() const;
  // Caption strip and every group with the gaps between them.
  int ContentHeight() const;
  int CaptionHeightOf() const;
  int BodyHeight(const Group& group) const;

  int TaskHeight() const;

  QString caption_;
  QList<QPixmap> icons_;
  std::vector<Group> groups_;
  bool collapseEnabled_ = false;
  int vertOffset_ = 15;
  int captionHeight_ = 25;
  int horzMargin_ = 10;
  QScrollBar* scrollBar_;
};
