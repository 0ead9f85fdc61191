/*
 * Lets a person search a domain's directory and choose objects from the result list. The first
 * exec() fills the controls from what the caller set; Find then reads the domain, runs the search
 * on a worker and, if the directory wants a login, asks for an account and searches once more.
 * OnOkClicked copies the selected rows into the public vectors, which the caller reads along with
 * the domain, server and account.
 */
#include "remoteadmin/gui/ObjPickerDlg.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>

#include "dbwizard_widgets/TovikDlgLogin.h"
#include "gui/CheckComboBox.h"
#include "gui/MessageBoxHelper.h"
#include "remoteadmin/DirectoryPickerSearch.h"
#include "remoteadmin/TovikADManagement.h"
#include "remoteadmin/SelectComputerNetwork.h"
#include "remoteadmin/gui/DirectoryDialogs.h"
#include "remoteadmin/gui/WorkerCall.h"
#include "settingsconsole/foundation/ConsoleShared.h"

namespace {

// Serves as the placeholder entry of the domain box and as the text Find compares with to see that
// no domain was chosen.
const QString kSelect = QStringLiteral("-Select-");
constexpr int kKindRole = Qt::UserRole;

// Rows sort by their text without regard to case and keep their data.
class PickerRow : public QTreeWidgetItem {
 public:
  using QTreeWidgetItem::QTreeWidgetItem;
  // QTreeWidget::sortItems calls this for each comparison. A row outside a tree has no sort column
  // and compares by column 0.
  bool operator<(const QTreeWidgetItem& other) const override {
    const int column = treeWidget() != nullptr ? treeWidget()->sortColumn() : 0;
    return text(column).compare(other.text(column), Qt::CaseInsensitive) < 0;
  }
};

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

CObjPickerDlg::CObjPickerDlg(QWidget* parent, CSelectComputerNetwork* network)
    : CBannerDialog(parent), network_(network) {
  setObjectName("CObjPickerDlg");
  setWindowTitle("Select Directory Object");
  setFont(DialogFont());
  resize(460, 330);

  auto* domainLabel = new QLabel("Select Domain  :", this);
  domainLabel->setGeometry(12, 14, 90, 22);
  domainBox_ = new QComboBox(this);
  domainBox_->setObjectName("id1222");
  domainBox_->setEditable(true);
  domainBox_->addItem(kSelect);
  domainBox_->setGeometry(104, 12, 240, 24);

  // Both Find buttons have the same place; OnInitDialog shows one of them, depending on
  // commonNameSearch.
  findByName_ = new QPushButton("Find", this);
  findByName_->setObjectName("id1357");
  findByName_->setGeometry(356, 12, 90, 24);
  findByAccount_ = new QPushButton("Find", this);
  findByAccount_->setObjectName("id1518");
  findByAccount_->setGeometry(356, 12, 90, 24);

  classLabel_ = new QLabel("Object Class:", this);
  classLabel_->setObjectName("id1521");
  classLabel_->setGeometry(12, 42, 90, 22);
  classLabel_->hide();
  classBox_ = new CCheckComboBox(this);
  classBox_->setObjectName("id1520");
  classBox_->setGeometry(104, 40, 240, 24);
  classBox_->hide();

  // The server edit and its button do nothing; they stay hidden.
  auto* computerLabel = new QLabel("Computer:", this);
  computerLabel->hide();
  auto* serverEdit = new QLineEdit(this);
  serverEdit->setObjectName("id1516");
  serverEdit->hide();
  auto* changeServer = new QPushButton("Change server", this);
  changeServer->setObjectName("id1517");
  changeServer->hide();

  list_ = new QTreeWidget(this);
  list_->setObjectName("id1519");
  list_->setGeometry(12, 46, 434, 236);
  list_->setRootIsDecorated(false);
  list_->setAllColumnsShowFocus(true);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setHeaderLabels({"Name", "Object-Class", "Distinguished-Name"});
  list_->setColumnWidth(0, 100);
  list_->setColumnWidth(1, 100);
  list_->setColumnWidth(2, 200);
  list_->header()->setSectionsClickable(true);
  list_->header()->setSortIndicatorShown(false);

  ok_ = new QPushButton("OK", this);
  ok_->setObjectName("IDOK");
  ok_->setDefault(true);
  ok_->setGeometry(262, 292, 88, 26);
  cancel_ = new QPushButton("Cancel", this);
  cancel_->setObjectName("IDCANCEL");
  cancel_->setGeometry(358, 292, 88, 26);

  connect(findByName_, &QPushButton::clicked, this, &CObjPickerDlg::OnFindByCommonName);
  connect(findByAccount_, &QPushButton::clicked, this, &CObjPickerDlg::OnFindByAccountName);
  connect(ok_, &QPushButton::clicked, this, &CObjPickerDlg::OnOkClicked);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(list_->header(), &QHeaderView::sectionClicked, this, &CObjPickerDlg::OnHeaderItemClick);
  connect(list_, &QTreeWidget::itemSelectionChanged, this, &CObjPickerDlg::OnListItemChanged);
}

CObjPickerDlg::~CObjPickerDlg() = default;

void CObjPickerDlg::SetSearch(const std::vector<std::string>& classesToOffer, const std::string& filter,
                              const std::vector<std::string>& attributes) {
  offeredClasses_ = classesToOffer;
  callerFilter_ = filter;
  callerAttributes_ = attributes;
}

// The set-up waits for exec() because SetSearch and the public flags are used after construction.
// initialised_ keeps a second exec() from adding the classes, domains and icons again.
int CObjPickerDlg::exec() {
  if (!initialised_) {
    initialised_ = true;
    OnInitDialog();
  }
  return CBannerDialog::exec();
}

void CObjPickerDlg::OnInitDialog() {
  InitBanner(&banner_, this);

  // Bitmap 433: one 16-pixel image per kind code, white transparent.
  const QPixmap strip(":/icon/433");
  // An image's position in images_ is the kind code that Find looks up. A strip 64 pixels wide
  // gives images 0 to 3; a rest narrower than 16 is left out, and a strip that failed to load has
  // width 0 and gives none.
  for (int x = 0; x + 16 <= strip.width(); x += 16) {
    QPixmap image = strip.copy(x, 0, 16, 16);
    image.setMask(image.createMaskFromColor(Qt::white));
    images_.push_back(QIcon(image));
  }
  list_->setIconSize(QSize(16, 16));

  ok_->setEnabled(false);
  list_->setSelectionMode(multipleSelection ? QAbstractItemView::ExtendedSelection
                                            : QAbstractItemView::SingleSelection);

  for (const std::string& cls : offeredClasses_) classBox_->AddString(Q(cls));
  // The class box is hidden and disabled, so its checks stay as set here and the search covers
  // every offered class.
  classBox_->CheckAll();
  classBox_->setEnabled(false);

  {
    CWaitCursor wait;
    std::vector<std::string> domains;
    if (network_ != nullptr) network_->GetDomainList(domains);
    // Domains go in ahead of the placeholder, which ends up last: with two domains it moves from
    // index 0 to index 2.
    for (std::size_t i = 0; i < domains.size(); ++i) domainBox_->insertItem(static_cast<int>(i), Q(domains[i]));
    if (!domains.empty()) {
      // This is a domain name, not a looked-up server. serverLookedUp_ stays false, which tells
      // PickObjects not to take it as one.
      server_ = Q(domains.front());
      domainBox_->setCurrentIndex(0);
    }
  }

  findByName_->setVisible(commonNameSearch);
  findByAccount_->setVisible(!commonNameSearch);
  classBox_->hide();
  classLabel_->hide();

  // Only the first offered class decides the title, banner text and icon; with a class other than
  // these three, or none, the constructor's title stays.
  const std::string first = offeredClasses_.empty() ? std::string() : offeredClasses_.front();
  if (first == "user") {
    setWindowTitle("Select Users");
    SetBannerText("Add users from Domain.");
    banner_.SetIcon(QIcon(":/icon/636"));
  } else if (first == "group") {
    setWindowTitle("Select Group");
    SetBannerText("Add users from Group.");
    banner_.SetIcon(QIcon(":/icon/636"));
  } else if (first == "computer") {
    setWindowTitle("Select File Server");
    SetBannerText("Add File Server from Domain.");
    banner_.SetIcon(QIcon(":/icon/566"));
  }
  // Selecting the placeholder again makes the person choose or type a domain before Find will
  // search.
  domainBox_->setCurrentIndex(domainBox_->findText(kSelect));
}

// Also refreshes checkedClasses_ from the class box. Find calls it for that effect and ignores the
// returned filter.
std::string CObjPickerDlg::BuildClassFilter() {
  checkedClasses_.clear();
  for (int i = 0; i < classBox_->count(); ++i) {
    if (classBox_->GetCheck(i) != 0) checkedClasses_.push_back(classBox_->itemText(i).toStdString());
  }
  return ::BuildClassFilter(checkedClasses_);
}

// A failed lookup is reported here and gives an empty string, so callers just return on empty
// without a message of their own.
QString CObjPickerDlg::GetDomainControllerName(const QString& domain) {
  std::string server;
  const int code = ::GetDomainControllerName(domain.toStdString(), server);
  if (code != 0) {
    ShowMessageBox(this, Q(FormatDirectoryError(code)), windowTitle(), MsgButtons::kOk, MsgIcon::kError);
    return {};
  }
  return Q(server);
}

void CObjPickerDlg::Message(const QString& text, bool stop) {
  ShowMessageBox(this, text, windowTitle(), MsgButtons::kOk, stop ? MsgIcon::kError : MsgIcon::kInformation);
}

void CObjPickerDlg::OnFindByCommonName() { Find(true); }

void CObjPickerDlg::OnFindByAccountName() { Find(false); }

// Does one whole search, from reading the domain to filling the list. An early return leaves the
// list empty, since it is cleared first. By account name the server is looked up before searching;
// by common name the first search names only the domain.
void CObjPickerDlg::Find(bool byCommonName) {
  list_->clear();
  // New rows are appended in the order the search returns them and sorted only by a header click,
  // so the old indicator would no longer be true.
  if (sortColumn_ >= 0) list_->header()->setSortIndicatorShown(false);
  domain_ = domainBox_->currentText().trimmed();
  if (domain_.isEmpty() || domain_.compare(kSelect, Qt::CaseInsensitive) == 0) {
    Message("Please enter domain name.", false);
    return;
  }
  BuildClassFilter();
  if (byCommonName) {
    if (domain_.count('.') >= 2 && CTovikADManagement::IsIpAddressText(domain_.toStdString())) {
      Message("Please enter domain name.", false);
      return;
    }
  } else if (checkedClasses_.empty()) {
    Message("Please select object class.", false);
    return;
  }

  const std::string nameAttribute = byCommonName ? "cn" : "samAccountName";
  const std::string domain = domain_.toStdString();
  // Empty account and password: the first attempt goes without credentials, and a login is asked
  // for only if the outcome is kNeedsLogin.
  platform::directory::DirectoryLogin login{domain, "", "", ""};
  if (!byCommonName) {
    server_ = GetDomainControllerName(domain_);
    if (server_.isEmpty()) return;
    serverLookedUp_ = true;
    login.server = server_.toStdString();
  }
  const std::vector<std::string> checked = checkedClasses_;
  auto search = [&](const platform::directory::DirectoryLogin& as) {
    // The lambda for the worker captures copies, so it touches neither the dialog nor its members
    // from the other thread.
    return RunOnWorker<PickerSearchOutcome>([as, nameAttribute, checked] {
      return RunPickerSearch(as, nameAttribute, checked);
    });
  };
  PickerSearchOutcome outcome = search(login);
  using Status = PickerSearchOutcome::Status;
  if (outcome.status == Status::kSearchFailed) {
    Message(Q(outcome.text), !byCommonName);
    return;
  }
  if (outcome.status == Status::kNeedsLogin) {
    // The second search names a server explicitly, so a common-name search, which had none so far,
    // looks it up here.
    const QString server = GetDomainControllerName(domain_);
    if (server.isEmpty()) return;
    server_ = server;
    serverLookedUp_ = true;
    // The login dialog runs its own event loop, in which this dialog may be destroyed. The pointer
    // is then null, and the check after exec() comes before any member is used.
    QPointer<CObjPickerDlg> self(this);
    CTovikDlgLogin dialog(this, ConsoleLoginResource());
    dialog.SetConnectingTo(domain_);
    const int answer = dialog.exec();
    if (self.isNull() || answer != QDialog::Accepted) return;
    // The account and password are kept in members because PickObjects reads them after OK to open
    // its own connection for the logon names.
    bindAccount_ = Q(QualifiedAccount(domain, dialog.UserName().toStdString()));
    bindPassword_ = dialog.Password();
    outcome = search({domain, server_.toStdString(), bindAccount_.toStdString(), bindPassword_.toStdString()});
    // A refused account ends this Find with a message; the login isn't asked for again until the
    // person presses Find once more.
    if (outcome.status == Status::kBindFailed) {
      Message(outcome.code == kHrLogonFailure ? QStringLiteral("Logon failure: unknown user name or bad password.")
                                              : Q(outcome.text),
              true);
      return;
    }
    if (outcome.status == Status::kSearchFailed) {
      Message(Q(outcome.text), !byCommonName);
      return;
    }
    if (outcome.status == Status::kNothingFound) {
      Message("No objects found.", false);
      return;
    }
  }
  for (const PickerFoundRow& found : outcome.rows) {
    auto* row = new PickerRow(QStringList{Q(found.name), Q(found.objectClass), Q(found.dn)});
    // A kind without an image still gets its row, just without an icon.
    if (found.kind >= 0 && found.kind < images_.size()) row->setIcon(0, images_[found.kind]);
    // OnOkClicked reads the kind back from here, as no column shows it.
    row->setData(0, kKindRole, found.kind);
    list_->addTopLevelItem(row);
  }
}

void CObjPickerDlg::OnListItemChanged() { ok_->setEnabled(!list_->selectedItems().isEmpty()); }

void CObjPickerDlg::OnOkClicked() {
  // Cleared before the selection check, so no choice from an earlier OK is left over. The four
  // vectors are then filled together and always have equal length.
  names.clear();
  distinguishedNames.clear();
  classes.clear();
  kinds.clear();
  if (list_->selectedItems().isEmpty()) {
    Message("No item selected.", false);
    return;
  }
  // Walks the rows from top to bottom because selectedItems() promises no order, while callers get
  // the choice in list order.
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* row = list_->topLevelItem(i);
    if (!row->isSelected()) continue;
    kinds.push_back(row->data(0, kKindRole).toInt());
    names.push_back(row->text(0).toStdString());
    distinguishedNames.push_back(row->text(2).toStdString());
    classes.push_back(row->text(1).toStdString());
  }
  accept();
}

// A click on the sorted column turns the order round; another column starts ascending. Clicking
// columns 0, 0, 2 gives ascending, descending, ascending.
void CObjPickerDlg::OnHeaderItemClick(int column) {
  sortAscending_ = column == sortColumn_ ? !sortAscending_ : true;
  sortColumn_ = column;
  const Qt::SortOrder order = sortAscending_ ? Qt::AscendingOrder : Qt::DescendingOrder;
  // The indicator marks the one sorted column; the previous one loses it.
  list_->header()->setSortIndicator(column, order);
  list_->header()->setSortIndicatorShown(true);
  list_->sortItems(column, order);
}
