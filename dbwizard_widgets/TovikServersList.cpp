/*
 * Shows the database servers found by a search and keeps the one picked. The first showing opens
 * an endpoint and starts a CSqlServerSearch; names then come in two ways, as records sent to the
 * endpoint, put at the top, and as browsed names posted to the GUI thread, put at the end. OK
 * stays disabled until the search reports its end. Closing sets closed_ before anything is torn
 * down, and the handlers for names and for the end check it, so late arrivals change nothing.
 */
#include "dbwizard_widgets/TovikServersList.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/MessageBoxHelper.h"
#include "dbwizard_widgets/DialogIds.h"
#include "dbwizard_widgets/SqlServerListMessage.h"
#include "platform/ipc/qt/QtEndpoint.h"

namespace {

// Runs `call` on the GUI thread unless `target` is gone by then.
template <typename Call>
void OnGuiThread(QObject* target, Call call) {
  // Tested when the call runs, not when it is posted, because the dialog may be destroyed in
  // between.
  QPointer<QObject> guard(target);
  QMetaObject::invokeMethod(
      qApp, [guard, call = std::move(call)] {
        if (guard) call();
      },
      Qt::QueuedConnection);
}

}  // namespace

CTovikServersList::CTovikServersList(QWidget* parent, const ServersListResource& resource,
                                     const ServerSearchConstants& constants)
    : QDialog(parent), resource_(resource), constants_(constants) {
  setObjectName(ControlName(resource_.dialogId));
  setWindowTitle(QString::fromUtf8(kSqlServerListCaption));

  list_ = new QListWidget(this);
  list_->setObjectName(ControlName(resource_.listId));
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  animation_ = new QProgressBar(this);
  animation_->setObjectName(ControlName(resource_.animationId));
  animation_->setRange(0, 0);  // busy
  animation_->setTextVisible(false);
  animation_->setMaximumHeight(12);
  animation_->hide();
  ok_ = new QPushButton(QStringLiteral("OK"), this);
  ok_->setObjectName(QStringLiteral("IDOK"));
  ok_->setDefault(true);
  auto* hiddenCancel = new QPushButton(QStringLiteral("Cancel"), this);
  hiddenCancel->setObjectName(QStringLiteral("IDCANCEL"));
  hiddenCancel->hide();
  cancelClose_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancelClose_->setObjectName(ControlName(resource_.cancelCloseId));
  cancelClose_->setAutoDefault(false);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(animation_, 1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancelClose_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Select server from list"), this));
  layout->addWidget(list_);
  layout->addLayout(buttons);
  resize(320, 300);

  connect(ok_, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(hiddenCancel, &QPushButton::clicked, this, &CTovikServersList::OnCancelClose);
  connect(cancelClose_, &QPushButton::clicked, this, &CTovikServersList::OnCancelClose);
  connect(list_, &QListWidget::itemSelectionChanged, this, &CTovikServersList::KeepSelectionMark);
}

// The callbacks capture this, so the endpoint and the search go here, while the list and the other
// members they use still exist.
CTovikServersList::~CTovikServersList() {
  closed_ = true;
  endpoint_.reset();
  search_.reset();  // cancels, kills a running lister and joins
}

// False before the first showing, as the search is created only then.
bool CTovikServersList::SearchRunning() const { return search_ && search_->Running(); }

pid_t CTovikServersList::ListerPid() const { return search_ ? search_->ListerPid() : 0; }

void CTovikServersList::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!initialised_) {
    initialised_ = true;
    OnInitDialog();
  }
}

void CTovikServersList::OnInitDialog() {
  ok_->setEnabled(false);
  list_->clear();
  animation_->show();
  // The lister looks for this endpoint; names arrive while it is open.
  endpoint_ = std::make_unique<platform::ipc::QtEndpoint>();
  endpoint_->Open(kSqlServerListCaption, [this](const platform::ipc::IpcMessage& message) -> int64_t {
    if (message.kind != platform::ipc::IpcKind::kCopyData) return 0;
    return OnCopyData(message.data);
  });
  CSqlServerSearch::Callbacks callbacks;
  // The name is copied into a QString before posting, as the reference need not outlive this call.
  callbacks.browsedName = [this](const std::string& name) {
    const QString text = QString::fromStdString(name);
    OnGuiThread(this, [this, text] { AddBrowsedName(text); });
  };
  callbacks.finished = [this] { OnGuiThread(this, [this] { OnSearchEnded(); }); };
  search_ = std::make_unique<CSqlServerSearch>(constants_, std::move(callbacks));
  search_->Start();
}

// Returns 1 for a record taken and 0 once the dialog has closed. The end record is passed to the
// search and does not appear in the list.
int64_t CTovikServersList::OnCopyData(const std::string& data) {
  if (closed_ || !search_) return 0;
  const std::string text = DecodeServerListRecord(data);
  if (IsServerListEnd(text)) {
    search_->OnListerFinished();
    return 1;
  }
  // The lister's names go to the top, as they were sent.
  list_->insertItem(0, QString::fromUtf8(text.data(), static_cast<int>(text.size())));
  search_->OnListerName();
  return 1;
}

void CTovikServersList::AddBrowsedName(const QString& name) {
  if (closed_) return;
  // A socket folder is a path: its case matters.
  auto* item = new QListWidgetItem(name.startsWith('/') ? name : name.toUpper());
  list_->addItem(item);
  // Case is ignored because names are shown in capitals: a current server "db1" still selects the
  // item "DB1".
  if (name.compare(current_, Qt::CaseInsensitive) == 0) {
    list_->setCurrentItem(item);
    list_->scrollToItem(item);
  }
}

void CTovikServersList::OnSearchEnded() {
  if (closed_) return;
  animation_->hide();
  cancelClose_->setText(QStringLiteral("Close"));
  ok_->setEnabled(true);
  // A valid mark means a server is already chosen, and then the focus is left where it is.
  if (list_->count() > 0 && !mark_.isValid()) list_->setFocus();
  emit searchFinished();
}

// The mark is a persistent index because names are still inserted at row 0: a choice in row 2 is
// followed to row 3 when the next one arrives.
void CTovikServersList::KeepSelectionMark() {
  const QList<QListWidgetItem*> selected = list_->selectedItems();
  if (!selected.isEmpty()) {
    mark_ = QPersistentModelIndex(list_->indexFromItem(selected.front()));
    return;
  }
  // A click on empty space keeps the last choice.
  if (mark_.isValid()) {
    // Selecting the row again would otherwise emit itemSelectionChanged and call this method from
    // within itself.
    QSignalBlocker block(list_);
    list_->setCurrentRow(mark_.row());
  }
}

void CTovikServersList::OnOK() {
  if (!mark_.isValid()) {
    ShowMessageBox(this, resource_.noSelectionText, resource_.noSelectionCaption, MsgButtons::kOk,
                   MsgIcon::kInformation);
    return;
  }
  // Taken from the mark as displayed, so a browsed "db1" is returned as "DB1".
  selected_ = list_->item(mark_.row())->text();
  Finish(kIdOk);
}

void CTovikServersList::OnCancelClose() { Finish(kClosedResult); }

// Escape and the window's close button come through here, so they give the same result as the
// Cancel button and also stop the search.
void CTovikServersList::reject() { OnCancelClose(); }

void CTovikServersList::Finish(int result) {
  // At once: the lister is killed, no more names are taken, and what the
  // search thread still reports finds the dialog closed.
  closed_ = true;
  // Null if the dialog was never shown.
  if (search_) search_->Cancel();
  endpoint_.reset();
  animation_->hide();
  done(result);
}
