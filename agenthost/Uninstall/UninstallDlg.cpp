/*
 * Takes the user from the filled form to a removed filer in two background steps, with the
 * decision between them made on the GUI thread. OnOK copies the fields and runs the remover on the
 * worker, OnRemoverEnded judges the exit code and may ask, and StartRemoval uses the worker again
 * for the deletion. The busy flag is set from OK until Finish, and it is what keeps a second OK or
 * a close from cutting in. Finish is the one place where a started run ends.
 */
#include "agenthost/Uninstall/UninstallDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "agenthost/common/AccountName.h"
#include "gui/MessageBoxHelper.h"

namespace {

const QString kCaption = QStringLiteral("Uninstall");

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

CUninstallDlg::CUninstallDlg(const std::string& ownFolder, HostServices& services, QWidget* parent,
                             FilerRemovalConstants constants)
    : QDialog(parent), removal_(ownFolder, services, constants) {
  setWindowTitle(kCaption);
  setObjectName("IDD_UNINSTALL_DIALOG");

  filer_ = new QLineEdit(this);
  filer_->setObjectName("id1000");
  filer_->setReadOnly(true);
  user_ = new QLineEdit(this);
  user_->setObjectName("id1001");
  password_ = new QLineEdit(this);
  password_->setObjectName("id1002");
  password_->setEchoMode(QLineEdit::Password);
  policy_ = new QLabel(this);
  policy_->setObjectName("id1004");
  ok_ = new QPushButton("OK", this);
  ok_->setObjectName("id1005");
  ok_->setDefault(true);
  cancel_ = new QPushButton("Cancel", this);
  cancel_->setObjectName("IDCANCEL");

  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel("Filer IP :", this), 0, 0);
  grid->addWidget(filer_, 0, 1);
  grid->addWidget(new QLabel("User Name :", this), 1, 0);
  grid->addWidget(user_, 1, 1);
  grid->addWidget(new QLabel("Password :", this), 2, 0);
  grid->addWidget(password_, 2, 1);
  grid->addWidget(new QLabel("Policy Name :", this), 3, 0);
  grid->addWidget(policy_, 3, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);

  connect(ok_, &QPushButton::clicked, this, &CUninstallDlg::OnOK);
  connect(cancel_, &QPushButton::clicked, this, &CUninstallDlg::reject);
}

// The worker uses removal_ and posts to this object, so both must stay until it has ended;
// destroying a joinable std::thread would also terminate the program.
CUninstallDlg::~CUninstallDlg() {
  if (worker_.joinable()) worker_.join();
}

bool CUninstallDlg::OnInitDialog() {
  UninstallInfo info;
  if (!removal_.ReadInfo(info)) {
    ShowMessageBox(this, "Required file not exist please remove manually.", kCaption, MsgButtons::kOk,
                   MsgIcon::kNone);
    return false;
  }
  filer_->setText(Q(info.filer));
  user_->setText(Q(info.user));
  password_->setText(Q(info.password));
  policy_->setText(Q(info.policyName));
  return true;
}

void CUninstallDlg::SetBusy(bool busy) {
  busy_ = busy;
  ok_->setEnabled(!busy);
  cancel_->setEnabled(!busy);
  user_->setEnabled(!busy);
  password_->setEnabled(!busy);
}

template <typename Work, typename Then>
void CUninstallDlg::RunInBackground(Work work, Then then) {
  // When the second step starts, the first worker has already posted its result and is about to
  // return, so this wait is short. Assigning to a thread that is still joinable would terminate
  // the program.
  if (worker_.joinable()) worker_.join();
  // The dialog joins the worker before it goes, so it outlives the posting;
  // a call still queued when it goes is dropped with it.
  worker_ = std::thread([this, work, then]() mutable {
    auto result = work();
    // The queued connection carries the result to the dialog's own thread, so the follow-up step
    // may touch widgets and show message boxes.
    QMetaObject::invokeMethod(
        this, [then, result]() mutable { then(result); }, Qt::QueuedConnection);
  });
}

void CUninstallDlg::OnOK() {
  if (busy_) return;
  // The fields are read here because widgets belong to the GUI thread; the worker gets copies. The
  // account goes without its domain, so "CORP\admin" is handed over as "admin".
  const std::string user = AccountWithoutDomain(user_->text().toStdString());
  const std::string password = password_->text().toStdString();
  const std::string filer = filer_->text().toStdString();
  const std::string policy = policy_->text().toStdString();
  SetBusy(true);
  FilerRemoval* removal = &removal_;
  RunInBackground([removal, filer, user, password, policy] {
                    return removal->RunPolicyRemover(filer, user, password, policy);
                  },
                  [this](int exitCode) { OnRemoverEnded(exitCode); });
}

void CUninstallDlg::OnRemoverEnded(int exitCode) {
  const RemoverVerdict verdict = removal_.Judge(exitCode, policy_->text().toStdString());
  // Only a clean removal or a Yes leads on to StartRemoval; kClose ends here without telling the
  // user anything.
  bool remove = verdict.kind == RemoverVerdict::kRemove;
  if (verdict.kind == RemoverVerdict::kAsk) {
    remove = ShowMessageBox(this, Q(verdict.question), kCaption, MsgButtons::kYesNo, MsgIcon::kQuestion) ==
             MsgAnswer::kYes;
  }
  if (!remove) {
    Finish(false);
    return;
  }
  StartRemoval();
}

void CUninstallDlg::StartRemoval() {
  FilerRemoval* removal = &removal_;
  RunInBackground(
      [removal] {
        removal->RemoveFiler();
        return true;
      },
      [this](bool) { Finish(true); });
}

void CUninstallDlg::Finish(bool removed) {
  SetBusy(false);
  if (removed) {
    accept();
  } else {
    QDialog::reject();
  }
  // The signal comes last, so a receiver finds the dialog already hidden and no longer busy.
  emit removalFinished(removed);
}

// Escape and the window's close button also end up here in Qt, so this one check covers them along
// with Cancel.
void CUninstallDlg::reject() {
  if (busy_) return;  // the remover or the removal is still at work
  QDialog::reject();
}
