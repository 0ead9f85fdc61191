/*
 * Provides two wizard pages for agent operations: one to tick file servers, one to enter the
 * account for each. The first page fills its tree from the sheet's store, and its validatePage
 * collects the ticked servers. The second page reads them through the sheet's m_pageHostList, or
 * takes the sheet's failed servers for the two moved-filer operations, and turns them into grid
 * rows. Its validatePage reads the rows back into lists_. The operation number decides texts,
 * columns and buttons, so it must be set on the sheet before a page becomes active.
 */
#include "settingsconsole/agents/gui/AgentInstallPages.h"

#include <QFontMetrics>
#include <QHeaderView>

#include <algorithm>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include "gui/MessageBoxHelper.h"
#include "remoteadmin/AgentWizardOperation.h"
#include "settingsconsole/foundation/TovikTreeGrid.h"

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string Std(const QString& text) { return text.toStdString(); }

const QColor kGridBackground(232, 234, 236);
const QColor kServerCells(254, 251, 199);
// Zero-based, so this is the fourth column, which exists only in the four-column layout with user
// and password.
constexpr int kPasswordColumn = 3;

// Shows a password cell masked and edits it in a password field; the cell
// keeps the text itself.
class CPasswordDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // One circle for each UTF-16 unit of the text, so a password of six plain letters shows six
  // circles.
  QString displayText(const QVariant& value, const QLocale&) const override {
    return QString(value.toString().size(), QChar(0x25CF));
  }
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    // The base class picks the editor by the cell's value type, which is a line edit for text. The
    // cast gives null for anything else, and with a null editor Qt opens none.
    auto* editor = qobject_cast<QLineEdit*>(QStyledItemDelegate::createEditor(parent, option, index));
    if (editor != nullptr) editor->setEchoMode(QLineEdit::Password);
    return editor;
  }
};

}  // namespace

// ------------------------------------------------------------ server choice

CTovikAgentInstallHostList::CTovikAgentInstallHostList(CProSheetAgentInstall& sheet) : CAgentWizardPage(sheet) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Select file server from the following group.", this));
  grid_ = new CTovikTreeGrid(this);
  grid_->setObjectName("id100");
  layout->addWidget(grid_);
}

void CTovikAgentInstallHostList::initializePage() {
  // Fills the tree once, so ticks survive when the page is shown again. The flag is set ahead of
  // the early returns, which means a fill that stopped there is not repeated either.
  if (filled_) return;
  filled_ = true;
  const int op = sheet_.m_nOperation;
  const ServerChoiceTexts texts = ServerChoiceTextsFor(op);
  if (texts.caption.empty()) return;
  caption_ = Q(texts.caption);
  grid_->InitColumns({Q(texts.firstHeader), kServerChoiceSecondHeader}, {150, 100});
  ServerList hosts, domains;
  if (sheet_.Store() == nullptr || !ReadChoosableServers(*sheet_.Store(), op, hosts, domains)) return;
  if (hosts.empty()) return;
  CGridRow* parent = grid_->AddParentRow({kServerChoiceParentRow, QString()});
  // The two lists run in parallel: domains[i] belongs to hosts[i], so ReadChoosableServers must
  // fill both to the same length.
  for (size_t i = 0; i < hosts.size(); ++i) grid_->AddChildRow(parent, {Q(hosts[i]), Q(domains[i])});
  grid_->expandAll();
}

void CTovikAgentInstallHostList::OnSetActive() {
  initializePage();
  sheet_.SetWizButtons(CProSheetAgentInstall::kWizNext);
}

bool CTovikAgentInstallHostList::validatePage() {
  // Emptied first, so pressing Next again after changing ticks starts afresh rather than adding to
  // the earlier choice.
  hosts_.clear();
  domains_.clear();
  for (int i = 0; i < grid_->GetRowCount(); ++i) {
    CGridRow* row = grid_->GetRow(i);
    // The heading row has no parent and is skipped, even when ticked; only the server rows beneath
    // it count.
    if (row == nullptr || row->parent() == nullptr) continue;
    if (CTovikTreeGrid::GetCheckImage(row) != CTovikTreeGrid::kTicked) continue;
    AddTickedServer(hosts_, domains_, Std(row->text(0)), Std(row->text(1)));
  }
  if (hosts_.empty()) {
    ShowMessageBox(this, kMsgSelectFileServer, caption_, MsgButtons::kOk, MsgIcon::kInformation);
    return false;
  }
  return true;
}

// Returns true only for an explicit Yes.
bool CTovikAgentInstallHostList::OnQueryCancel() {
  return ShowMessageBox(this, kMsgCancelWizard, Q(ServerChoiceTextsFor(sheet_.m_nOperation).cancelCaption),
                        MsgButtons::kYesNo, MsgIcon::kQuestion) == MsgAnswer::kYes;
}

// -------------------------------------------------------------- credentials

CTovikPageAgentInstallLogin::CTovikPageAgentInstallLogin(CProSheetAgentInstall& sheet) : CAgentWizardPage(sheet) {
  auto* layout = new QVBoxLayout(this);
  title_ = new QLabel(this);
  title_->setObjectName("id1457");
  layout->addWidget(title_);
  grid_ = new QTableWidget(this);
  grid_->setObjectName("id328");
  // Set once for the column number, so it survives SetupGrid rebuilding the columns and has no
  // effect while there are just two.
  grid_->setItemDelegateForColumn(kPasswordColumn, new CPasswordDelegate(grid_));
  layout->addWidget(grid_);
  note_ = new QLabel(kCredentialNoteTemplate, this);
  note_->setObjectName("id1428");
  layout->addWidget(note_);
  add_ = new QPushButton("Add", this);
  remove_ = new QPushButton("Remove", this);
  add_->hide();
  remove_->hide();
  QFont font("Tahoma");
  font.setPixelSize(13);
  font.setWeight(QFont::Medium);
  grid_->setFont(font);
}

void CTovikPageAgentInstallLogin::initializePage() {
  if (initialised_) return;
  initialised_ = true;
  const std::string note = CredentialNote(sheet_.m_nHostType);
  // An empty note for this host type leaves the template text from the constructor on the label.
  if (!note.empty()) note_->setText(Q(note));
  title_->setText(Q(CredentialTitle(sheet_.m_nOperation)));
}

// Rebuilds headers, widths and the empty grid on each activation, since the operation may call for
// other columns than last time. FillServerGrid must follow, as it takes the layout from the column
// count set here.
void CTovikPageAgentInstallLogin::SetupGrid() {
  grid_->clear();
  grid_->setRowCount(0);
  // A page whose own m_nOperation is 111 follows the sheet's operation; any other value takes
  // precedence over it. FillServerGrid and validatePage use the same rule, and all three must
  // agree or rows and columns would not match.
  const auto columns = CredentialColumns(m_nOperation == 111 ? sheet_.m_nOperation : m_nOperation);
  grid_->setColumnCount(static_cast<int>(columns.size()));
  QStringList headers;
  for (const auto& column : columns) headers << Q(column.first);
  grid_->setHorizontalHeaderLabels(headers);
  // The widths assume the kit's font; a header never ends up cut.
  const QFontMetrics metrics(grid_->horizontalHeader()->font());
  for (size_t i = 0; i < columns.size(); ++i) {
    // Takes the larger of the preset width and the header text plus 16 pixels. With a preset of
    // 100 and a header 90 pixels wide, 106 wins; with a header of 60, the preset stays.
    grid_->setColumnWidth(static_cast<int>(i),
                          std::max(columns[i].second, metrics.horizontalAdvance(headers[static_cast<int>(i)]) + 16));
  }
  grid_->horizontalHeader()->setFixedHeight(20);
  grid_->verticalHeader()->hide();
  grid_->setStyleSheet(QStringLiteral("QTableWidget { background-color: %1; }").arg(kGridBackground.name()));
  grid_->setEditTriggers(QAbstractItemView::AllEditTriggers);
  // The note concerns the account columns, so it is hidden in the two-column layout.
  note_->setVisible(columns.size() == 4);
}

void CTovikPageAgentInstallLogin::OnSetActive() {
  initializePage();
  const int sheetOp = sheet_.m_nOperation;
  // Operations in this range get no Back button. The test relies on the numeric order of the
  // constants, so a new operation placed between them would lose Back too.
  sheet_.SetWizButtons(sheetOp >= kOpAddFileServer && sheetOp <= kOpInstallMovedFiler
                           ? CProSheetAgentInstall::kWizNext
                           : CProSheetAgentInstall::kWizBack | CProSheetAgentInstall::kWizNext);
  if (sheetOp == kOpUninstallMovedFiler || sheetOp == kOpInstallMovedFiler) {
    sheet_.m_strTitle = sheetOp == kOpUninstallMovedFiler ? "Uninstall Agent" : "Install Agent";
    sheet_.setWindowTitle(sheet_.m_strTitle);
  }
  SetupGrid();
  FillServerGrid();
}

// Turns the chosen servers into rows, replacing those of an earlier visit, so a changed choice on
// the first page shows up here. Text typed before is not carried over by this page.
void CTovikPageAgentInstallLogin::FillServerGrid() {
  lists_ = {};
  const int op = m_nOperation == 111 ? sheet_.m_nOperation : m_nOperation;
  ServerList hosts, domains, users;
  // These two operations take their servers from the sheet's failed list, which also supplies user
  // names; the other operations use the ticks of the first page.
  if (op == kOpUninstallMovedFiler || op == kOpInstallMovedFiler) {
    hosts = sheet_.m_failedServers.hosts;
    domains = sheet_.m_failedServers.domains;
    users = sheet_.m_failedServers.users;
  } else if (sheet_.m_pageHostList != nullptr) {
    hosts = sheet_.m_pageHostList->Hosts();
    domains = sheet_.m_pageHostList->Domains();
  }
  std::vector<CredentialRow> rows;
  if (sheet_.Store() != nullptr) {
    rows = BuildCredentialRows(*sheet_.Store(), op, sheet_.m_arrSelectedRow, hosts, domains, users);
  } else {
    // Without a store there are no saved accounts, so user and password start empty. A host beyond
    // the end of domains gets an empty domain: with two hosts and one domain, the second row has
    // none.
    for (size_t i = 0; i < hosts.size(); ++i) rows.push_back({hosts[i], i < domains.size() ? domains[i] : "", "", ""});
  }
  const bool account = grid_->columnCount() == 4;
  for (const CredentialRow& r : rows) {
    // The current row count is the index of the row about to be appended.
    const int row = grid_->rowCount();
    grid_->insertRow(row);
    const QString texts[] = {Q(r.host), Q(r.domain), Q(r.user), Q(r.password)};
    // In the two-column layout the user and password of the row are dropped here and never reach
    // the grid.
    for (int column = 0; column < (account ? 4 : 2); ++column) {
      auto* item = new QTableWidgetItem(texts[column]);
      if (column < 2) {
        item->setBackground(kServerCells);
        // The server and its domain name the stored row; they are not edited here.
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
      }
      grid_->setItem(row, column, item);
    }
  }
  grid_->setFocus();
}

bool CTovikPageAgentInstallLogin::validatePage() {
  // Cleared before the check, so a refused page leaves no credentials from an earlier pass behind.
  lists_ = {};
  if (grid_->rowCount() == 0) {
    ShowMessageBox(this, kMsgAddOneServer, title(), MsgButtons::kOk, MsgIcon::kInformation);
    return false;
  }
  std::vector<CredentialRow> rows;
  // A cell without an item reads as empty text rather than dereferencing null.
  auto text = [this](int row, int column) {
    QTableWidgetItem* item = grid_->item(row, column);
    return item != nullptr ? Std(item->text()) : std::string();
  };
  for (int row = 0; row < grid_->rowCount(); ++row) {
    // Rows always have four fields for CollectCredentials; in the two-column layout user and
    // password are passed as empty strings.
    rows.push_back({text(row, 0), text(row, 1), grid_->columnCount() == 4 ? text(row, 2) : "",
                    grid_->columnCount() == 4 ? text(row, 3) : ""});
  }
  const int op = m_nOperation == 111 ? sheet_.m_nOperation : m_nOperation;
  lists_ = CollectCredentials(op, rows);
  return true;
}

bool CTovikPageAgentInstallLogin::OnQueryCancel() {
  return ShowMessageBox(this, kMsgCancelWizard, Q(CredentialCancelCaption(sheet_.m_nOperation)), MsgButtons::kYesNo,
                        MsgIcon::kQuestion) == MsgAnswer::kYes;
}
