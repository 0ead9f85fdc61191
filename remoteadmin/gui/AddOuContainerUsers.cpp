/*
 * Lets the user tick containers of a directory domain and gathers the users found in them. Find
 * starts a fresh tree, loads the containers on a worker and turns the result into tree items, each
 * carrying its distinguished name under kDnRole. OK walks that tree, reads the users of each
 * ticked item by that name and closes the dialog only when at least one user was found. The tree's
 * domain, controller and logon fields are shared by both steps, so the account entered during Find
 * also serves the user reads.
 */
#include "remoteadmin/gui/AddOuContainerUsers.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>

#include "dbwizard_widgets/TovikDlgLogin.h"
#include "gui/MessageBoxHelper.h"
#include "remoteadmin/SelectComputerNetwork.h"
#include "remoteadmin/gui/DirectoryDialogs.h"
#include "remoteadmin/gui/WorkerCall.h"
#include "settingsconsole/foundation/ConsoleShared.h"

namespace {

// Stands in the domain list for "nothing chosen"; Find and OK compare against it without regard to
// case.
const QString kSelect = QStringLiteral("-Select-");
const QString kCaption = QStringLiteral("Select Containers/OUs");
constexpr int kDomainImage = 0;
constexpr int kContainerImage = 1;

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

CCheckBoxTreeCtl::CCheckBoxTreeCtl(QWidget* parent) : CTovikTreeCtrl(parent) {}

// Without a user name only the domain is filled in, which is the first, anonymous attempt. Once a
// name has been entered, the same call also returns the controller, the qualified account and the
// password.
platform::directory::DirectoryLogin CCheckBoxTreeCtl::Login() const {
  if (logonUser.isEmpty()) return {domain.toStdString(), "", "", ""};
  return {domain.toStdString(), controller.toStdString(),
          QualifiedAccount(domain.toStdString(), logonUser.toStdString()), logonPassword.toStdString()};
}

QString CCheckBoxTreeCtl::FindDomainController(const QString& name) {
  std::string server;
  const int code = GetDomainControllerName(name.toStdString(), server);
  if (code != 0) {
    ShowMessageBox(window(), Q(FormatDirectoryError(code)), kCaption, MsgButtons::kOk, MsgIcon::kError);
    return {};
  }
  return Q(server);
}

QString CCheckBoxTreeCtl::FormatAdsError(uint32_t code, const std::string& extended) {
  return Q(GetAdsErrorText(code, extended));
}

// Works depth first, so an item exists before its children are inserted below it. The item pointer
// is the key in the text map, so the map has to be emptied whenever the tree is.
void CCheckBoxTreeCtl::AddChildren(QTreeWidgetItem* parent, const ContainerNode& node) {
  for (const ContainerNode& child : node.children) {
    QTreeWidgetItem* item = InsertItemWithImage(parent, kContainerImage, kContainerImage, Q(child.name), 0);
    item->setData(0, kDnRole, Q(child.dn));
    ItemTextMap().insert(item, Q(child.path));
    AddChildren(item, child);
  }
}

bool CCheckBoxTreeCtl::LoadContainers(QTreeWidgetItem* root) {
  using Status = ContainerLoadOutcome::Status;
  // A provisional path, replaced by the loaded one once the read succeeds.
  ItemTextMap().insert(root, "LDAP://" + domain);
  auto load = [](const platform::directory::DirectoryLogin& login) {
    // The login is captured by value, so the worker never touches the widget's own strings.
    return RunOnWorker<ContainerLoadOutcome>([login] { return LoadContainerTree(login); });
  };
  ContainerLoadOutcome outcome = load(Login());
  if (outcome.status == Status::kNeedsLogin) {
    const QString server = FindDomainController(domain);
    if (server.isEmpty()) return false;
    controller = server;
    if (logonUser.isEmpty()) {
      // The login dialog runs its own event loop, in which this tree can be destroyed. The guard
      // is therefore tested before any member is used again.
      QPointer<CCheckBoxTreeCtl> self(this);
      CTovikDlgLogin dialog(window(), ConsoleLoginResource());
      dialog.SetConnectingTo(domain);
      const int answer = dialog.exec();
      if (self.isNull() || answer != QDialog::Accepted) return false;
      logonUser = dialog.UserName();
      logonPassword = dialog.Password();
    }
    // The second and last attempt: if it still asks for a login, the status is not kLoaded and it
    // ends in the error message below.
    outcome = load(Login());
  }
  if (outcome.status != Status::kLoaded) {
    const bool logonFailure = outcome.code == kHrLogonFailure;
    ShowMessageBox(window(),
                   logonFailure ? QStringLiteral("Logon failure: unknown user name or bad password.")
                                : Q(outcome.text),
                   kCaption, MsgButtons::kOk, MsgIcon::kError);
    return false;
  }
  ItemTextMap().insert(root, Q(outcome.root.path));
  root->setData(0, kDnRole, Q(outcome.root.dn));
  AddChildren(root, outcome.root);
  return true;
}

bool CCheckBoxTreeCtl::CollectUsers(QTreeWidgetItem* item, std::vector<std::string>& users) {
  // The item and the login fields are read here, on the calling thread; the worker receives only
  // copies.
  const std::string dn = item->data(0, kDnRole).toString().toStdString();
  const platform::directory::DirectoryLogin login = Login();
  const std::string shown = domain.toStdString();
  struct Collected {
    bool ok;
    uint32_t code;
    std::string text;
    std::vector<std::string> users;
  };
  Collected got = RunOnWorker<Collected>([login, dn, shown] {
    Collected c{false, 0, {}, {}};
    c.ok = CollectContainerUsers(login, dn, shown, c.users, c.code, c.text);
    return c;
  });
  if (!got.ok) {
    ShowMessageBox(window(), Q(got.text), kCaption, MsgButtons::kOk, MsgIcon::kError);
    return false;
  }
  // Reached only on success, so a failed read leaves the list as it was, with the users of earlier
  // containers kept.
  users.insert(users.end(), got.users.begin(), got.users.end());
  return true;
}

// The base class is not called, so its own selection and expansion handling does not run; only the
// check box and the expand button react.
void CCheckBoxTreeCtl::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  QTreeWidgetItem* item = nullptr;
  switch (HitTest(event->position().toPoint(), &item)) {
    case HitPart::kCheckBox:
      SetCheckImage(item, GetCheckImage(item) == kUnchecked ? kChecked : kUnchecked);
      break;
    case HitPart::kExpandButton:
      item->setExpanded(!item->isExpanded());
      break;
    default:
      break;
  }
}

// Swallowed so that the base does not expand or collapse the item on a double click.
void CCheckBoxTreeCtl::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

void CCheckBoxTreeCtl::keyPressEvent(QKeyEvent* event) {
  // The space bar ticks the current item, as a check-box tree's own keys do.
  if (event->key() == Qt::Key_Space && currentItem() != nullptr) {
    SetCheckImage(currentItem(), GetCheckImage(currentItem()) == kUnchecked ? kChecked : kUnchecked);
    return;
  }
  QTreeWidget::keyPressEvent(event);
}

void CCheckBoxTreeCtl::keyReleaseEvent(QKeyEvent* event) { event->accept(); }

CAddOuContainerUsers::CAddOuContainerUsers(QWidget* parent, CSelectComputerNetwork* network)
    : CBannerDialog(parent), network_(network) {
  setObjectName("CAddOuContainerUsers");
  setWindowTitle(kCaption);
  setFont(DialogFont());
  resize(380, 360);

  auto* domainLabel = new QLabel("Select Domain :", this);
  domainLabel->setGeometry(12, 14, 90, 22);
  domainBox_ = new QComboBox(this);
  domainBox_->setObjectName("id1222");
  domainBox_->setEditable(true);
  domainBox_->addItem(kSelect);
  domainBox_->setGeometry(104, 12, 170, 24);
  find_ = new QPushButton("Find", this);
  find_->setObjectName("id1223");
  find_->setGeometry(282, 12, 86, 24);

  auto* treeLabel = new QLabel("Select Containers/OUs:", this);
  treeLabel->setGeometry(12, 44, 200, 20);
  tree_ = new CCheckBoxTreeCtl(this);
  tree_->setObjectName("id1224");
  tree_->setGeometry(12, 66, 356, 248);

  ok_ = new QPushButton("OK", this);
  ok_->setObjectName("id1325");
  ok_->setDefault(true);
  ok_->setGeometry(184, 324, 88, 26);
  cancel_ = new QPushButton("Cancel", this);
  cancel_->setObjectName("id1354");
  cancel_->setGeometry(280, 324, 88, 26);

  connect(find_, &QPushButton::clicked, this, &CAddOuContainerUsers::OnClickedFind);
  connect(ok_, &QPushButton::clicked, this, &CAddOuContainerUsers::OnClickedOk);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  // The activated signal comes only from a choice by the user, so setting the index in
  // OnInitDialog does not clear the tree.
  connect(domainBox_, &QComboBox::activated, this, &CAddOuContainerUsers::OnSelChangeDomain);
}

CAddOuContainerUsers::~CAddOuContainerUsers() = default;

// The set-up runs on the first call only; repeating it would insert the domains and the tree
// images a second time.
int CAddOuContainerUsers::exec() {
  if (!initialised_) {
    initialised_ = true;
    OnInitDialog();
  }
  return CBannerDialog::exec();
}

void CAddOuContainerUsers::OnInitDialog() {
  usersFound.clear();
  {
    CWaitCursor wait;
    std::vector<std::string> domains;
    if (network_ != nullptr) network_->GetDomainList(domains);
    // Inserting at i puts the domains, in their order, ahead of the entry added by the
    // constructor. With two domains they take indexes 0 and 1 and "-Select-" moves to 2, which is
    // why its index is looked up afterwards.
    for (std::size_t i = 0; i < domains.size(); ++i) domainBox_->insertItem(static_cast<int>(i), Q(domains[i]));
    domainBox_->setCurrentIndex(domainBox_->findText(kSelect));
  }
  // Bitmap 433: image 0 the domain, image 1 a container; white transparent.
  const QPixmap strip(":/icon/433");
  // Only whole 16-pixel tiles are cut: a strip 40 wide gives two images, from x 0 and 16, and a
  // picture that failed to load has width 0 and gives none.
  for (int x = 0; x + 16 <= strip.width(); x += 16) {
    QPixmap image = strip.copy(x, 0, 16, 16);
    image.setMask(image.createMaskFromColor(Qt::white));
    tree_->ImageList().push_back(QIcon(image));
  }
  find_->setEnabled(true);
  InitBanner(&banner_, this);
  SetBannerText("Add users from Containers/OUs.");
  banner_.SetIcon(QIcon(":/icon/636"));
}

void CAddOuContainerUsers::Message(const QString& text) {
  ShowMessageBox(this, text, kCaption, MsgButtons::kOk, MsgIcon::kInformation);
}

void CAddOuContainerUsers::OnClickedFind() {
  currentDomain_ = domainBox_->currentText().trimmed();
  if (currentDomain_.isEmpty() || currentDomain_.compare(kSelect, Qt::CaseInsensitive) == 0) {
    Message("Please enter domain name.");
    return;
  }
  // Disabled for the whole load, so the button cannot start a second search while one is running.
  find_->setEnabled(false);
  tree_->clear();
  tree_->ItemTextMap().clear();
  // Paints at once, so the old containers vanish before the load begins.
  tree_->repaint();
  FillContainerTree();
  find_->setEnabled(true);
}

void CAddOuContainerUsers::FillContainerTree() {
  QTreeWidgetItem* root = tree_->InsertItemWithImage(tree_->invisibleRootItem(), kDomainImage, kDomainImage,
                                                     currentDomain_.toUpper(), 0);
  // Shows the expand button while the root has no children yet; after loading, the policy changes
  // so that a domain without containers shows none.
  root->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  // Each Find asks for an account again when one is needed.
  tree_->logonUser.clear();
  tree_->logonPassword.clear();
  tree_->controller.clear();
  // Must be set before LoadContainers, which builds its login and the root's first path from it.
  tree_->domain = currentDomain_;
  if (tree_->LoadContainers(root)) {
    root->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    root->setExpanded(true);
    tree_->repaint();
  } else {
    // Removing the root as well leaves no top-level item, which is how OnClickedOk recognises that
    // nothing was loaded.
    tree_->clear();
    tree_->ItemTextMap().clear();
  }
}

void CAddOuContainerUsers::OnSelChangeDomain(int index) {
  // The containers shown belong to the previous domain, so they go as soon as another is picked.
  tree_->clear();
  tree_->ItemTextMap().clear();
  currentDomain_ = domainBox_->itemText(index);
  tree_->setFocus();
}

void CAddOuContainerUsers::OnCloseUpDomain() { currentDomain_ = domainBox_->currentText(); }

void CAddOuContainerUsers::OnClickedOk() {
  // Stored before the checks, so it holds the box's text even when this OK is refused and the
  // dialog is later cancelled.
  domainAtOk = domainBox_->currentText();
  if (domainAtOk.compare(kSelect, Qt::CaseInsensitive) == 0) {
    Message("Please select the domain name.");
    return;
  }
  if (tree_->topLevelItemCount() == 0) {
    Message("Please select the Container(s)/Ous.");
    return;
  }
  CollectCheckedUsers();
  // Also true when nothing is ticked or when the reads failed; the dialog stays open for another
  // try.
  if (usersFound.empty()) {
    Message("No user found in the selected Containers/OUs.");
    return;
  }
  accept();
}

bool CAddOuContainerUsers::CollectCheckedUsers() {
  // Starts empty, so pressing OK again does not add the same users twice.
  usersFound.clear();
  for (int i = 0; i < tree_->topLevelItemCount(); ++i) CollectItemUsers(tree_->topLevelItem(i));
  return true;
}

// Children are visited whether or not their parent is ticked: with an unticked parent and one
// ticked child, only the child's users are read. A container that fails shows its own message and
// the walk goes on.
void CAddOuContainerUsers::CollectItemUsers(QTreeWidgetItem* item) {
  if (CTovikTreeCtrl::GetCheckImage(item) != CTovikTreeCtrl::kUnchecked) tree_->CollectUsers(item, usersFound);
  for (int i = 0; i < item->childCount(); ++i) CollectItemUsers(item->child(i));
}
