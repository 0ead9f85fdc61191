/*
 * Gives the settings views their shared behaviour: exporting a grid, drawing section frames, and
 * the helpers for the task pane and the update banner. The three typed save methods meet in
 * SaveGridAs, which asks for a path, picks columns and rows by grid kind and feeds them to a CSV
 * or HTML writer. ShowSaveAsDialog returns the path but leaves the chosen format in filterIndex_,
 * so it has to run before that field is read. Clicks in the task pane and the banner menu are
 * passed to the console frame, when there is one.
 */
#include "settingsconsole/shell/gui/SetViewIDView.h"

#include <QDateTime>
#include <QCursor>
#include <QFileDialog>
#include <QMenu>
#include <QPainter>
#include <QTreeWidgetItem>

#include <ctime>
#include <string>
#include <vector>

#include "gui/MessageBoxHelper.h"
#include "gui/UserMessage.h"
#include "settingsconsole/foundation/Grids.h"
#include "settingsconsole/foundation/IconicButtonGrid.h"
#include "settingsconsole/foundation/ListExport.h"
#include "settingsconsole/shell/gui/ConsoleFrame.h"

using settingsconsole::CCreateHtmlPage;
using settingsconsole::CMakeCsvFile;

namespace {

const char* const kColumnWidth = "350";

// The current local time as "%c" writes it; empty when either step fails.
std::string FormatCurrentTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return {};
  char buffer[128];
  const std::size_t n = std::strftime(buffer, sizeof buffer, "%c", &local);
  // strftime returns 0 when the text does not fit and then leaves the buffer unspecified, so the
  // string is built from the returned length and not from a terminator.
  return std::string(buffer, n);
}

// Qt strings are UTF-16; toStdString encodes them as UTF-8, the form handed to both writers.
std::vector<std::string> Utf8(const QStringList& texts) {
  std::vector<std::string> out;
  out.reserve(texts.size());
  for (const QString& text : texts) out.push_back(text.toStdString());
  return out;
}

}  // namespace

CTovikSetViewIDView::CTovikSetViewIDView(int viewId, QWidget* parent) : QWidget(parent), viewId_(viewId) {
  captionFont_ = QFont("Tahoma");
  // A pixel size does not scale with the screen's font resolution as a point size would.
  // DrawGroupFrame measures this same font to place its line and gap.
  captionFont_.setPixelSize(20);
  captionFont_.setWeight(QFont::DemiBold);
}

void CTovikSetViewIDView::SaveExpGridAs(CTovikExpPlainGrid* grid) { SaveGridAs(grid, Kind::kExpandable); }
void CTovikSetViewIDView::SaveNonExpGridAs(CTovikNonExpPlainGrid* grid) { SaveGridAs(grid, Kind::kFlat); }
void CTovikSetViewIDView::SaveIconicBtnGridAs(CTovikNonExpIconicBtnGrid* grid) { SaveGridAs(grid, Kind::kRules); }

void CTovikSetViewIDView::SaveViewGridAs() {
  CTovikGridBase* grid = ViewGrid();
  // The first cast that matches decides the export. A view that keeps the base ViewGrid returns
  // null, every cast then fails and the call does nothing.
  if (auto* rules = dynamic_cast<CTovikNonExpIconicBtnGrid*>(grid)) {
    SaveIconicBtnGridAs(rules);
  } else if (auto* flat = dynamic_cast<CTovikNonExpPlainGrid*>(grid)) {
    SaveNonExpGridAs(flat);
  } else if (auto* grouped = dynamic_cast<CTovikExpPlainGrid*>(grid)) {
    SaveExpGridAs(grouped);
  }
}

QString CTovikSetViewIDView::ShowSaveAsDialog() {
  QFileDialog dialog(this);
  dialog.setObjectName("SaveAsDialog");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  const QStringList filters{"Csv Files (*.csv)", "Html Files (*.html)"};
  dialog.setNameFilters(filters);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  // The index is counted from 1. A filter text that is not in the list gives -1 + 1 = 0, which the
  // next line turns into 1, the CSV choice.
  filterIndex_ = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
  if (filterIndex_ <= 0) filterIndex_ = 1;
  return dialog.selectedFiles().front();
}

void CTovikSetViewIDView::SaveGridAs(CTovikGridBase* grid, Kind kind) {
  if (grid == nullptr) return;
  (kind == Kind::kExpandable ? exportedExpGrid_ : exportedGrid_) = grid;
  const int rowCount = grid->GetRowCount();
  const int columnCount = grid->GetColumnCount();
  // Checked before the dialog opens, so nobody is asked for a file name when there is nothing to
  // write.
  if (rowCount < 1) {
    ShowMessageBox(this, "No data found to be saved.", kConsoleTitle, MsgButtons::kOk, MsgIcon::kInformation);
    return;
  }
  const QString path = ShowSaveAsDialog();
  if (path.isEmpty()) return;

  // Which columns, in which order, and which rows.
  std::vector<int> columns;
  if (kind == Kind::kExpandable) {
    // Column 0 goes last: a grid with four columns is exported in the order 1, 2, 3, 0.
    for (int c = 1; c < columnCount; ++c) columns.push_back(c);
    if (columnCount > 0) columns.push_back(0);
  } else if (kind == Kind::kFlat) {
    for (int c = 0; c < columnCount; ++c) columns.push_back(c);
  } else {
    // Leaves out the four button columns and the final ID column. With the nine cells of a rule
    // row this takes columns 4 to 7: name, file servers, users and policy.
    for (int c = 4; c <= columnCount - 2; ++c) columns.push_back(c);
  }
  std::vector<const QTreeWidgetItem*> rows;
  // The downcast relies on kExpandable being passed by SaveExpGridAs alone, whose parameter
  // already has that grid type.
  if (kind == Kind::kExpandable && static_cast<CTovikExpPlainGrid*>(grid)->IsGrouped()) {
    // The members of the groups in the order shown; group header rows are skipped.
    for (int g = 0; g < grid->topLevelItemCount(); ++g) {
      const QTreeWidgetItem* group = grid->topLevelItem(g);
      for (int m = 0; m < group->childCount(); ++m) rows.push_back(group->child(m));
    }
  } else {
    for (int r = 0; r < rowCount; ++r) rows.push_back(grid->GetRow(r));
  }

  QStringList names;
  const QTreeWidgetItem* header = grid->headerItem();
  for (int c : columns) names << header->text(c);
  // Headings and cells are both read through the same column list, so they stay aligned whatever
  // order was chosen above.
  auto rowTexts = [&](const QTreeWidgetItem* row) {
    QStringList texts;
    for (int c : columns) texts << row->text(c);
    return texts;
  };
  const std::string title = kConsoleTitle.toStdString();
  const std::string created = FormatCurrentTime();
  auto fail = [this](const std::string& error) {
    ShowMessageBox(this, QString::fromStdString(error), kConsoleTitle, MsgButtons::kOk, MsgIcon::kError);
  };

  // Index 1 means CSV and any other value falls through to HTML. In both branches the first
  // failing step shows the writer's error text and ends the export, so later rows are not
  // attempted.
  if (filterIndex_ == 1) {
    CMakeCsvFile csv;
    if (!csv.Open(path.toStdString())) return fail(csv.GetLastErrorText());
    // Title and creation time are written to the CSV for rule grids only; the other kinds start
    // directly with the column names.
    if (kind == Kind::kRules && !csv.WriteHeader(title, created)) return fail(csv.GetLastErrorText());
    if (!csv.WriteColumnHeaders(Utf8(names))) return fail(csv.GetLastErrorText());
    for (const QTreeWidgetItem* row : rows) {
      if (!csv.WriteRow(Utf8(rowTexts(row)), static_cast<int>(columns.size()))) return fail(csv.GetLastErrorText());
    }
    // Closing is checked like the writes, so a failure at the very end still reaches the user.
    if (!csv.Close()) fail(csv.GetLastErrorText());
    return;
  }
  CCreateHtmlPage page;
  // Keeps what follows the last slash, so "/tmp/rules.html" gives "rules.html". Without a slash
  // lastIndexOf returns -1 and the whole path is kept.
  const QString fileTitle = path.mid(path.lastIndexOf('/') + 1);
  if (!page.Create(path.toStdString(), fileTitle.toStdString(), "Created by", "Creation Date & Time : " + created)) {
    return fail(page.GetLastErrorText());
  }
  // One width for each exported column, so this list is as long as the list of names.
  const std::vector<std::string> widths(columns.size(), kColumnWidth);
  if (!page.WriteColumnHeaders(Utf8(names), widths)) return fail(page.GetLastErrorText());
  for (const QTreeWidgetItem* row : rows) {
    if (!page.WriteRow(Utf8(rowTexts(row)))) return fail(page.GetLastErrorText());
  }
  if (!page.Close()) fail(page.GetLastErrorText());
}

// The frame's top line lies half a caption height below top, so the caption straddles it. The
// frame is drawn first and a strip of window colour then wipes out the line behind the text; in
// the reverse order the line would run through the caption. An empty caption leaves the line
// unbroken.
void CTovikSetViewIDView::DrawGroupFrame(QPainter& painter, const QString& caption, int left, int top, int right,
                                         int bottom) const {
  painter.save();
  painter.setFont(captionFont_);
  const QFontMetrics metrics(captionFont_);
  const int h = metrics.height();
  const int half = h / 2;
  const int captionWidth = caption.isEmpty() ? 0 : metrics.horizontalAdvance(caption);
  painter.setPen(palette().color(QPalette::Mid));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(QRect(QPoint(left, top + half), QPoint(right, bottom)), 5, 5);
  if (!caption.isEmpty()) {
    // With a font height of 24 and a caption 100 wide, half is 12 and the gap ends at left + 159.
    // The text area starts at left + 47, which leaves room for the centred caption.
    const int gapRight = left + captionWidth + 2 * half + 35;
    painter.fillRect(QRect(QPoint(left + half, top), QPoint(gapRight, top + h)), palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRect(QPoint(left + half + 35, top), QPoint(gapRight, top + h)), Qt::AlignCenter, caption);
  }
  painter.restore();
}

void CTovikSetViewIDView::DrawViewHeaderIcon(QPainter& painter, int x, int y) const {
  painter.drawPixmap(x + 5, y + 5, QPixmap(QStringLiteral(":/icon/568")));
}

CGeneralTaskPane::CGeneralTaskPane(QWidget* parent) : CTaskPaneCustomized("Tasks Pane", parent) {
  setObjectName(QString("id%1").arg(kPaneId));
}

// Remembers the command for the highlight, then sends the task's data as the first message
// parameter and the command id as the second. With no console frame the click changes only the
// highlight.
void CGeneralTaskPane::OnClickTask(int group, int task, int commandId, std::intptr_t data) {
  (void)group;
  (void)task;
  highlighted_ = commandId;
  update();
  if (IConsoleFrame* frame = ConsoleFrame()) {
    SendUserMessage(frame->Window(), 14, data, commandId);
  }
}

void FinishTaskPaneSetup(QWidget* owner, CGeneralTaskPane* pane) {
  if (pane == nullptr) return;
  pane->owner_ = owner;
  // A duration of -1 lets Qt work out the display time from the length of the tooltip.
  pane->setToolTipDuration(-1);
}

CUpdateBanner* MakeUpdateBanner(QWidget* view) {
  auto* banner = new CUpdateBanner(view);
  banner->setObjectName(QString("id%1").arg(CImageStatic::kNoticeId));
  banner->setText(CImageStatic::kAgentUpdateText);
  banner->setAlignment(Qt::AlignCenter);
  banner->setFrameShape(QFrame::Box);
  QFont font("Tahoma");
  font.setPixelSize(14);
  font.setWeight(QFont::Medium);
  banner->setFont(font);
  // Text and background colours are paired by index: entry 0 is black on light yellow, entry 1
  // white on blue.
  banner->m_textBlinkColors[0] = RgbColor(0, 0, 0);
  banner->m_textBlinkColors[1] = RgbColor(255, 255, 255);
  banner->m_backgroundColor = RgbColor(0, 0, 255);
  banner->m_backgroundBlinkColors[0] = RgbColor(255, 245, 180);
  banner->m_backgroundBlinkColors[1] = RgbColor(0, 0, 255);
  banner->StartBlink();
  // The banner is returned hidden with its blink already started, so it stays out of sight until
  // other code shows it.
  banner->hide();
  return banner;
}

void ShowAgentUpdateBannerMenu(QWidget* view) {
  QMenu menu(view);
  menu.setObjectName("id488");
  QAction* update = menu.addAction("Update Agent");
  update->setObjectName("id32799");
  QAction* close = menu.addAction("Close");
  close->setObjectName("id32797");
  QAction* chosen = menu.exec(QCursor::pos());
  // Fetched after the menu closes, because exec runs its own event loop and a pointer taken
  // earlier could be out of date. Dismissing the menu gives a null action, which ends the call
  // without effect.
  IConsoleFrame* frame = ConsoleFrame();
  if (frame == nullptr || chosen == nullptr) return;
  if (chosen == update) {
    SendUserMessage(frame->Window(), 110, 54, 0);
  } else if (chosen == close) {
    frame->ShowAgentUpdateNotice(false, false);
  }
}
