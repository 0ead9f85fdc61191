/*
 * Edits one report filter, whose kind FilterKind selects: users, file servers, directories,
 * processes, file masks or events. FilterKind and loaded_ are only read here, so they must be set
 * before the first show, which runs InitDialog. That fills either the available list from the
 * settings database or, for events, a check tree, and then RestoreSelection puts back the earlier
 * choice and the saved names. Mode 0 means no restriction and locks the lists. OnOK turns the
 * controls into parallel value and group lists, stores them in the holder, writes the saved names
 * to their file and notifies the frame.
 */
#include "reportconsole/views/gui/TovikFilerSelectUser.h"

#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>

#include "gui/MessageBoxHelper.h"
#include "reportconsole/data/ReportSettingDBManagement.h"
#include "reportconsole/shell/ReportFrameLogic.h"
#include "reportconsole/shell/ReportPaneMessage.h"
#include "reportconsole/shell/grids/EventTreeGrid.h"
#include "reportconsole/views/FilterListFile.h"
#include "reportconsole/views/FilterPickerPages.h"
#include "reportconsole/views/gui/TovikDlgRemotePath.h"

namespace {

// 1 marks a name that was typed in or came from the saved list, 0 any other row. CollectSavedItems
// writes back only rows marked 1.
constexpr int kSavedRole = Qt::UserRole;

QString Q(const std::string& text) { return QString::fromStdString(text); }

QPushButton* Button(QWidget* parent, int id, const QString& text) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QStringLiteral("id%1").arg(id));
  return button;
}

QPushButton* IconButton(QWidget* parent, int id, QStyle::StandardPixmap icon, const QString& tip) {
  auto* button = Button(parent, id, QString());
  button->setIcon(parent->style()->standardIcon(icon));
  button->setToolTip(tip);
  return button;
}

// Sorting stays off because row positions carry meaning: database values are inserted by position,
// new names go on top, and an index found in Texts() is used as a row number.
QTreeWidget* ListView(QWidget* parent, int id) {
  auto* list = new QTreeWidget(parent);
  list->setObjectName(QStringLiteral("id%1").arg(id));
  list->setRootIsDecorated(false);
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setSortingEnabled(false);
  list->header()->setSectionsClickable(false);  // no sorting by a header click
  list->header()->setStretchLastSection(false);
  return list;
}

// The column count set here also tells InsertDatabaseValue whether there is a domain column to
// fill.
void SetColumns(QTreeWidget* list, const QStringList& titles, const QList<int>& widths) {
  list->setColumnCount(static_cast<int>(titles.size()));
  list->setHeaderLabels(titles);
  for (int i = 0; i < widths.size(); ++i) list->setColumnWidth(i, widths[i]);
}

void Inform(QWidget* owner, const char* text, const QString& caption) {
  ShowMessageBox(owner, QString::fromUtf8(text), caption, MsgButtons::kOk, MsgIcon::kInformation);
}

}  // namespace

// Builds and connects the controls only. Title, labels and contents depend on the filter kind and
// wait for InitDialog.
CTovikFilerSelectUser::CTovikFilerSelectUser(const FilterDialogContext& context, QWidget* parent)
    : CReportBannerDialog(parent, 312, QString(), 348, 275), context_(context) {
  auto* modeLabel = new QLabel(QStringLiteral("Show Records : "), this);
  Place(modeLabel, 10, 6, 60, 10);
  mode_ = new QComboBox(this);
  mode_->setObjectName(QStringLiteral("id1138"));
  Place(mode_, 75, 4, 120, 14);
  nameLabel_ = new QLabel(QStringLiteral("Enter Name :"), this);
  nameLabel_->setObjectName(QStringLiteral("id1028"));
  Place(nameLabel_, 10, 24, 70, 10);
  nameEdit_ = new QLineEdit(this);
  nameEdit_->setObjectName(QStringLiteral("id1022"));
  Place(nameEdit_, 80, 22, 200, 14);
  add_ = IconButton(this, 1026, QStyle::SP_FileDialogNewFolder, QStringLiteral("Add"));
  Place(add_, 284, 22, 18, 14);
  browse_ = IconButton(this, 1029, QStyle::SP_DirOpenIcon, QStringLiteral("Browse"));
  Place(browse_, 305, 22, 18, 14);
  // FillAvailableList shows it again for directories, the one kind with a picker.
  browse_->hide();
  available_ = ListView(this, 1024);
  Place(available_, 10, 42, 150, 196);
  removeAvailable_ = IconButton(this, 1025, QStyle::SP_TrashIcon, QStringLiteral("Remove"));
  Place(removeAvailable_, 165, 140, 18, 14);
  copy_ = IconButton(this, 1159, QStyle::SP_ArrowRight, QStringLiteral("Select"));
  Place(copy_, 165, 100, 18, 14);
  removeSelected_ = IconButton(this, 1017, QStyle::SP_ArrowLeft, QStringLiteral("Unselect"));
  Place(removeSelected_, 165, 120, 18, 14);
  selectedLabel_ = new QLabel(this);
  selectedLabel_->setObjectName(QStringLiteral("id1023"));
  Place(selectedLabel_, 188, 30, 150, 10);
  selected_ = ListView(this, 1030);
  Place(selected_, 188, 42, 150, 196);
  ok_ = Button(this, 1015, QStringLiteral("OK"));
  Place(ok_, 230, 250, 50, 14);
  cancel_ = Button(this, 2, QStringLiteral("Cancel"));
  Place(cancel_, 288, 250, 50, 14);

  connect(mode_, &QComboBox::currentIndexChanged, this, &CTovikFilerSelectUser::OnModeChanged);
  connect(nameEdit_, &QLineEdit::textChanged, this, [this](const QString& text) {
    // Blank text counts as empty, matching the trimming in OnAdd. The handler also runs when code
    // changes the text, so a browsed path enables Add and clearing the field disables it.
    if (nameEdit_->isEnabled()) add_->setEnabled(!text.trimmed().isEmpty());
  });
  connect(add_, &QPushButton::clicked, this, &CTovikFilerSelectUser::OnAdd);
  connect(removeAvailable_, &QPushButton::clicked, this, &CTovikFilerSelectUser::OnRemoveAvailable);
  connect(copy_, &QPushButton::clicked, this, &CTovikFilerSelectUser::OnCopyToSelected);
  connect(removeSelected_, &QPushButton::clicked, this, &CTovikFilerSelectUser::OnRemoveSelected);
  connect(browse_, &QPushButton::clicked, this, &CTovikFilerSelectUser::OnBrowse);
  connect(ok_, &QPushButton::clicked, this, &CTovikFilerSelectUser::OnOK);
  connect(cancel_, &QPushButton::clicked, this, &CTovikFilerSelectUser::reject);
}

// Reflects the last OnOK rather than the combo box, which may have been changed since.
std::string CTovikFilerSelectUser::GetModeText() const { return FilterModeText(resultMode_); }

void CTovikFilerSelectUser::showEvent(QShowEvent* event) {
  // A dialog can be shown more than once. A second InitDialog would append the three modes again,
  // making six, and repeat the list rows.
  if (!initialised_) {
    initialised_ = true;
    InitDialog();
  }
  CReportBannerDialog::showEvent(event);
}

void CTovikFilerSelectUser::keyPressEvent(QKeyEvent* event) {
  // Handled before the base class sees the key, so Escape closes this dialog whatever the base
  // does with it.
  if (event->key() == Qt::Key_Escape) {
    reject();
    return;
  }
  CReportBannerDialog::keyPressEvent(event);
}

// The order matters: columns before rows, because filling looks at the column count, and
// RestoreSelection last, because it searches the rows that were filled in.
void CTovikFilerSelectUser::InitDialog() {
  ok_->setDefault(true);
  ok_->setAutoDefault(true);
  mode_->addItems({QStringLiteral("All"), QStringLiteral("Include Selected"), QStringLiteral("Exclude Selected")});
  {
    const QSignalBlocker quiet(mode_);
    mode_->setCurrentIndex(0);
  }
  available_->setEnabled(false);
  nameEdit_->setEnabled(false);
  nameEdit_->setMaxLength(255);

  const FilterPickerPage* page = FindFilterPickerPage(FilterKind);
  if (page != nullptr) {
    setWindowTitle(QString::fromUtf8(page->caption));
    SetBanner(style()->standardIcon(QStyle::SP_FileDialogContentsView), QString::fromUtf8(page->headerText));
    nameLabel_->setText(QString::fromUtf8(page->nameLabel));
    selectedLabel_->setText(QString::fromUtf8(page->selectedLabel));
  }
  // From here on a non-null grid_ is what tells the event page from the list pages.
  if (FilterKind == kFilterPageEvents) {
    FillEventTree();
  } else {
    if (FilterKind == kFilterPageUsers) {
      // Only the available list shows the domain; copying a user to the selected list takes the
      // name alone.
      SetColumns(available_, {QStringLiteral("User Name"), QStringLiteral("Domain/File server")}, {150, 150});
      SetColumns(selected_, {QStringLiteral("User Name")}, {300});
    } else if (page != nullptr) {
      SetColumns(available_, {QString::fromUtf8(page->nameLabel)}, {300});
      SetColumns(selected_, {QString::fromUtf8(page->nameLabel)}, {300});
    }
    FillAvailableList();
  }
  RestoreSelection();
}

// The row belongs to no list yet; the caller must insert it, and the list then owns it.
QTreeWidgetItem* CTovikFilerSelectUser::NewRow(const std::string& text, int saved) const {
  auto* row = new QTreeWidgetItem;
  row->setText(0, Q(text));
  row->setData(0, kSavedRole, saved);
  row->setIcon(0, style()->standardIcon(FilterKind == kFilterPageDirectories ? QStyle::SP_DirIcon
                                                                              : QStyle::SP_FileIcon));
  return row;
}

// Reads column 0 from top to bottom, so index i in the result is row i of the list.
std::vector<std::string> CTovikFilerSelectUser::Texts(QTreeWidget* list) const {
  std::vector<std::string> texts;
  for (int i = 0; i < list->topLevelItemCount(); ++i) texts.push_back(list->topLevelItem(i)->text(0).toStdString());
  return texts;
}

// The position is the value's place in its own source list, so a later list lands above an earlier
// one: with A, B present, X at 0 and Y at 1 give X, Y, A, B.
void CTovikFilerSelectUser::InsertDatabaseValue(const std::string& value, size_t position, bool checkDuplicate,
                                                const std::string& domain) {
  // Compares column 0 only, so a user name met again under another domain keeps its first row and
  // domain.
  if (checkDuplicate && FindInStringArray(value, Texts(available_)) >= 0) return;
  QTreeWidgetItem* row = NewRow(value, 0);
  if (available_->columnCount() > 1) row->setText(1, Q(domain));
  // Skipped duplicates make positions run ahead of the rows. For A, A, B in an empty list, B has
  // position 2 but only one row exists, so it goes in at 1.
  const int at = std::min(static_cast<int>(position), available_->topLevelItemCount());
  available_->insertTopLevelItem(at, row);
}

// Without a database the list stays empty here, and RestoreSelection can still add the saved
// names.
void CTovikFilerSelectUser::FillAvailableList() {
  CReportSettingDBManagement reader(context_.settingsDb);
  if (context_.settingsDb == nullptr) return;
  using Strings = std::vector<std::string>;
  // Lists of one kind, the default list of the kind left out.
  auto fromLists = [&](int (CReportSettingDBManagement::*names)(Strings&),
                       int (CReportSettingDBManagement::*items)(const std::string&, Strings&), const char* defaultList,
                       bool checkDuplicate) {
    Strings lists;
    if (!(reader.*names)(lists)) return;
    for (const std::string& list : lists) {
      if (list == defaultList) continue;
      Strings values;
      if (!(reader.*items)(list, values)) continue;
      for (size_t i = 0; i < values.size(); ++i) InsertDatabaseValue(values[i], i, checkDuplicate);
    }
  };
  switch (FilterKind) {
    case kFilterPageUsers: {
      Strings groups;
      if (!reader.ReadUserGroupNames(groups)) return;
      for (const std::string& group : groups) {
        Strings users, domains;
        if (!reader.ReadUserGroupMembers(group, users, domains)) continue;
        for (size_t i = 0; i < users.size(); ++i) {
          // The domains may be fewer than the users; a user without one gets an empty domain.
          InsertDatabaseValue(users[i], i, true, i < domains.size() ? domains[i] : std::string());
        }
      }
      break;
    }
    case kFilterPageFileServers: {
      Strings hosts, domains;
      if (!reader.ReadHostNamesAndDomains(hosts, domains)) return;
      // The list is empty at this point and nothing is skipped, so the hosts keep the order they
      // were read in.
      for (size_t i = 0; i < hosts.size(); ++i) InsertDatabaseValue(hosts[i], i, false);
      break;
    }
    case kFilterPageDirectories:
      browse_->show();
      fromLists(&CReportSettingDBManagement::ReadDirectoryListNames,
                &CReportSettingDBManagement::ReadDirectoryListItems, "Default Directory List", true);
      // Drives are inserted after the directories but with positions from 0 again, so they come
      // out on top. They are not checked against the rows already there.
      fromLists(&CReportSettingDBManagement::ReadDriveListNames, &CReportSettingDBManagement::ReadDriveListItems,
                "Default Drive List", false);
      break;
    case kFilterPageProcesses:
      fromLists(&CReportSettingDBManagement::ReadProcessListNames, &CReportSettingDBManagement::ReadProcessListItems,
                "Default Process List", true);
      break;
    case kFilterPageFileMasks:
      fromLists(&CReportSettingDBManagement::ReadFileNameListNames,
                &CReportSettingDBManagement::ReadFileNameListItems, "Default File Name List", true);
      fromLists(&CReportSettingDBManagement::ReadFileTypeListNames,
                &CReportSettingDBManagement::ReadFileTypeListItems, "Default File Type List", false);
      break;
    default: break;
  }
}

// Swaps the two lists and their buttons for one tree of file and folder events that fit the report
// type. The mode box, OK and Cancel stay.
void CTovikFilerSelectUser::FillEventTree() {
  for (QWidget* control : std::initializer_list<QWidget*>{nameLabel_, nameEdit_, available_, selected_, add_,
                                                          removeAvailable_, copy_, removeSelected_, selectedLabel_}) {
    control->hide();
  }
  grid_ = new reportconsole::CTovikTreeGrid(this);
  grid_->setObjectName(QStringLiteral("id100"));
  grid_->setGeometry(10, 110, 500, 370);
  grid_->setFocusPolicy(Qt::StrongFocus);
  grid_->InitColumns({QStringLiteral("Event List")}, {200});
  grid_->show();
  const EventTreeItems items = EventTreeItemsOf(context_.reportType);
  auto addPart = [&](const char* group, const std::vector<std::string>& events) {
    // A report type without events of this group gets no empty heading.
    if (events.empty()) return;
    QTreeWidgetItem* top = grid_->AddTopRow({QString::fromUtf8(group)});
    for (const std::string& event : events) grid_->AddSubRow(top, {Q(event)});
  };
  addPart(kFileEventsGroup, items.file);
  addPart(kFolderEventsGroup, items.folder);
  // The grid sits below the dialog's own controls: make room for it.
  const int needed = grid_->geometry().bottom() + 10 + ok_->height() + 10;
  if (height() < needed) setFixedHeight(needed);
  ok_->move(ok_->x(), height() - ok_->height() - 10);
  cancel_->move(cancel_->x(), height() - cancel_->height() - 10);
  grid_->setEnabled(false);
  grid_->setStyleSheet(QStringLiteral("QTreeWidget { background: rgb(236,233,216); }"));
}

// Sets the stored mode, then marks the stored values: by checking rows in the event tree, or by
// filling the selected list and merging the saved names into the available one.
void CTovikFilerSelectUser::RestoreSelection() {
  // A mode other than 1 or 2 falls back to position 0, "All".
  const int position = loaded_.mode == 1 ? 1 : loaded_.mode == 2 ? 2 : 0;
  {
    const QSignalBlocker quiet(mode_);
    mode_->setCurrentIndex(position);
  }
  // Called directly, with the signal blocked above, so it runs once even when the position is
  // unchanged and the combo box would send nothing.
  OnModeChanged(position);

  if (grid_ != nullptr) {
    for (size_t v = 0; v < loaded_.values.size(); ++v) {
      const QString value = Q(loaded_.values[v]);
      bool done = false;
      for (int t = 0; t < grid_->topLevelItemCount() && !done; ++t) {
        QTreeWidgetItem* top = grid_->topLevelItem(t);
        // Groups run parallel to values and tell equal event texts in two groups apart. With no
        // groups at all the first matching row wins; with two values and one group, the second
        // value matches nothing.
        if (!loaded_.groups.empty() && (v >= loaded_.groups.size() || top->text(1) != Q(loaded_.groups[v]))) {
          continue;
        }
        for (int c = 0; c < top->childCount(); ++c) {
          QTreeWidgetItem* row = top->child(c);
          if (row->text(1) != value) continue;
          // ToggleRow flips the state, so a value stored twice would otherwise be unchecked again.
          if (reportconsole::CTovikTreeGrid::CheckImage(row) != reportconsole::CTovikTreeGrid::kChecked) {
            grid_->ToggleRow(row);  // checks the row and its parent
          }
          done = true;
          break;
        }
      }
    }
  } else {
    // These texts stand for a whole kind, not for one entry, so they must not turn up as selected
    // names.
    static const char* const kAllTexts[] = {"All Users", "All File Server(s)", "All Paths", "All Processes",
                                            "All File Names"};
    for (const std::string& value : loaded_.values) {
      bool isAll = false;
      for (const char* all : kAllTexts) isAll = isAll || value == all;
      if (!isAll) selected_->addTopLevelItem(NewRow(value, 0));
    }
    LoadFilterList();
    const std::vector<std::string> listed = Texts(available_);
    for (const std::string& saved : savedItems_) {
      // Marked 1 so that it is written back on OK. A saved name the database also supplies is not
      // added; its row keeps the mark 0 and the next OK leaves it out of the file.
      if (FindInStringArray(saved, listed) < 0) available_->addTopLevelItem(NewRow(saved, 1));
    }
  }
  if (available_->topLevelItemCount() > 0) removeAvailable_->setEnabled(true);
}

// An empty result counts as no saved list, and three of the kinds then start from built-in names.
// RestoreSelection adds those like saved ones, so they reach the file with the next OK.
void CTovikFilerSelectUser::LoadFilterList() {
  savedItems_ = ReadFilterListFile(FilterListPath(FilterKind));
  if (!savedItems_.empty()) return;
  switch (FilterKind) {
    case kFilterPageDirectories: savedItems_ = DefaultDirectoryNames(); break;
    case kFilterPageProcesses: savedItems_ = DefaultProcessNames(); break;
    case kFilterPageFileMasks: savedItems_ = DefaultFileMasks(); break;
    default: break;
  }
}

void CTovikFilerSelectUser::OnModeChanged(int index) {
  if (index == 0) {
    DisableSelection();
  } else {
    EnableSelection();
  }
}

// The remove, copy and browse buttons are not touched here; their handlers return at once in mode
// 0. grid_ is tested because it exists on the event page only.
void CTovikFilerSelectUser::DisableSelection() {
  available_->setEnabled(false);
  selected_->setEnabled(false);
  nameEdit_->setEnabled(false);
  if (grid_ != nullptr) {
    grid_->setEnabled(false);
    grid_->setStyleSheet(QStringLiteral("QTreeWidget { background: rgb(236,233,216); }"));
  }
}

void CTovikFilerSelectUser::EnableSelection() {
  copy_->setEnabled(true);
  removeSelected_->setEnabled(true);
  available_->setEnabled(true);
  selected_->setEnabled(true);
  nameEdit_->setEnabled(true);
  browse_->setEnabled(true);
  // Add needs a text and Remove needs a row, so these two follow the present contents instead of
  // simply being switched on.
  add_->setEnabled(!nameEdit_->text().trimmed().isEmpty());
  removeAvailable_->setEnabled(available_->topLevelItemCount() > 0);
  if (grid_ != nullptr) {
    grid_->setEnabled(true);
    grid_->setStyleSheet(QString());
  }
}

// Puts a typed name into the available list, not the selected one; it takes part in the filter
// only after being copied over.
void CTovikFilerSelectUser::OnAdd() {
  const QString text = nameEdit_->text().trimmed();
  if (text.isEmpty()) {
    nameEdit_->setFocus();
    return;
  }
  const int found = FindInStringArray(text.toStdString(), Texts(available_));
  if (found >= 0) {
    Inform(this, "Provided filter name already exists in the list.", QStringLiteral("Add Filter Name"));
    nameEdit_->clear();
    // Several rows can be selected at once, so the old selection is cleared to leave the existing
    // name as the only one highlighted.
    available_->clearSelection();
    QTreeWidgetItem* row = available_->topLevelItem(found);
    row->setSelected(true);
    available_->setCurrentItem(row);
    available_->setFocus();
    return;
  }
  // Only the bare "*" is refused; a mask such as "*.doc" passes.
  if (FilterKind == kFilterPageFileMasks && text == QStringLiteral("*")) {
    Inform(this, "Invalid file name.", QStringLiteral("Add File Name"));
    nameEdit_->setFocus();
    return;
  }
  available_->insertTopLevelItem(0, NewRow(text.toStdString(), 1));
  nameEdit_->clear();
  removeAvailable_->setEnabled(true);
  nameEdit_->setFocus();
}

void CTovikFilerSelectUser::OnRemoveAvailable() {
  if (mode_->currentIndex() == 0) return;
  const QList<QTreeWidgetItem*> rows = available_->selectedItems();
  if (rows.isEmpty()) {
    Inform(this, "Please select filter name to remove from list.", QStringLiteral("Remove Filter"));
    return;
  }
  // Deleting an item also takes it out of its list. The loop runs over a separate list of
  // pointers, so the removals do not disturb it.
  for (QTreeWidgetItem* row : rows) delete row;
}

void CTovikFilerSelectUser::OnCopyToSelected() {
  if (mode_->currentIndex() == 0) return;
  for (int i = 0; i < available_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = available_->topLevelItem(i);
    if (!row->isSelected()) continue;
    const std::string text = row->text(0).toStdString();
    // The selected texts are read afresh for each row, so two available rows with the same text
    // are copied once.
    if (FindInStringArray(text, Texts(selected_)) < 0) selected_->addTopLevelItem(NewRow(text, 0));
  }
}

void CTovikFilerSelectUser::OnRemoveSelected() {
  if (mode_->currentIndex() == 0) return;
  for (QTreeWidgetItem* row : selected_->selectedItems()) delete row;
}

void CTovikFilerSelectUser::OnBrowse() {
  if (mode_->currentIndex() == 0) return;
  CTovikDlgRemotePath picker(context_.settingsDb, this);
  if (picker.exec() != QDialog::Accepted) return;
  // Only fills the name field; the path enters the list when Add is pressed, with the same
  // duplicate check as a typed one.
  nameEdit_->setText(Q(picker.PickedPath()));
}

// Nothing is stored, written or sent until the result is known not to be empty, so a refused OK
// leaves the earlier filter in place and the dialog open.
void CTovikFilerSelectUser::OnOK() {
  // Cleared because an earlier OK may have been refused and the dialog used further.
  resultValues_.clear();
  resultGroups_.clear();
  savedItems_.clear();
  resultMode_ = mode_->currentIndex();
  const FilterPickerPage* page = FindFilterPickerPage(FilterKind);
  if (resultMode_ == 0) {
    if (FilterKind == kFilterPageEvents) {
      // For events "All" is spelled out as the event list of the report type, and the mode comes
      // from that filter too, so it need not stay 0.
      const ST_FILTER_LIST all = AllEventsFilter(context_.reportType);
      resultMode_ = all.mode;
      resultValues_ = all.values;
      resultGroups_ = all.groups;
    } else if (page != nullptr) {
      resultValues_ = {page->allText};
      resultGroups_ = {page->allText};
    }
  } else if (grid_ != nullptr) {
    for (int t = 0; t < grid_->topLevelItemCount(); ++t) {
      QTreeWidgetItem* top = grid_->topLevelItem(t);
      for (int c = 0; c < top->childCount(); ++c) {
        QTreeWidgetItem* row = top->child(c);
        if (reportconsole::CTovikTreeGrid::CheckImage(row) != reportconsole::CTovikTreeGrid::kChecked) continue;
        resultValues_.push_back(row->text(1).toStdString());
        // Pushed together with the value, so both lists keep the same length and order that
        // RestoreSelection relies on.
        resultGroups_.push_back(top->text(1).toStdString());
      }
    }
  } else {
    resultValues_ = Texts(selected_);
    // One group entry per value, again to keep the two lists parallel.
    resultGroups_.assign(resultValues_.size(), kListSelectedGroup);
  }
  if (resultValues_.empty()) {
    Inform(this, "Please select items from the list.", windowTitle());
    return;
  }
  // Stored before the message goes out, so whoever handles it can already read the new filter from
  // the holder.
  StoreFilter();
  CollectSavedItems();
  // The event page has a fixed tree and no names of its own to keep.
  if (FilterKind != kFilterPageEvents) WriteFilterListFile(FilterListPath(FilterKind), savedItems_);
  if (context_.dispatcher != nullptr) {
    ReportDialogConfirmation confirmation;
    confirmation.filterKind = FilterKind;
    confirmation.values = resultValues_;
    confirmation.modeText = GetModeText();
    RpmParams params;
    params.wParam = kFilterPickerOkId;
    // Points to a local object, so the receiver may use it during Send but must not keep it.
    params.dialog = &confirmation;
    context_.dispatcher->Send(RpmReceiver::Frame, RPM_DIALOG_CONFIRM, params);
  }
  accept();
}

void CTovikFilerSelectUser::StoreFilter() {
  // Without a holder the filter is not stored, yet OnOK still writes the file and sends the
  // confirmation.
  if (context_.holder == nullptr) return;
  ST_FILTER_LIST filter;
  filter.mode = resultMode_;
  filter.values = resultValues_;
  filter.groups = resultGroups_;
  switch (FilterKind) {
    case kFilterPageUsers: context_.holder->SetUserFilter(filter); break;
    case kFilterPageFileServers: context_.holder->SetFileServerFilter(filter); break;
    case kFilterPageDirectories: context_.holder->SetDirectoryFilter(filter); break;
    case kFilterPageProcesses: context_.holder->SetProcessFilter(filter); break;
    case kFilterPageFileMasks: context_.holder->SetFileMaskFilter(filter); break;
    case kFilterPageEvents: context_.holder->SetEventFilter(filter); break;
    default: break;
  }
}

// Rebuilds the list from the rows as they are now, so names removed in the dialog drop out of the
// file. Database names stay out of it and are read afresh at the next opening.
void CTovikFilerSelectUser::CollectSavedItems() {
  savedItems_.clear();
  for (int i = 0; i < available_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = available_->topLevelItem(i);
    if (row->data(0, kSavedRole).toInt() == 1) savedItems_.push_back(row->text(0).toStdString());
  }
}
