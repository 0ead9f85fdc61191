/*
 * Runs the agent wizard for one operation code: page sets are added in a fixed order, each page
 * kind is mapped to a page object, and page changes, Cancel and help are passed on to the current
 * page or the main window. The operation and host type decide which pages are added and what the
 * header shows, so they have to be set before the pages are added and before the first show. A
 * move back first tells the page being left, then activates the page arrived at. Button states are
 * kept as one flag word and applied from a zero timer.
 */
#include "settingsconsole/agents/gui/AgentInstallSheet.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QTimer>
#include <map>

#include "gui/MessageBoxHelper.h"
#include "gui/UserMessage.h"
#include "settingsconsole/agents/AgentServerChoice.h"
#include "settingsconsole/agents/gui/AgentInstallPages.h"
#include "settingsconsole/agents/gui/DatabasePage.h"

namespace {

// A function-local static exists from its first use, so a factory can be registered even while
// other files' static objects are still being set up.
std::map<AgentWizardPage, CProSheetAgentInstall::PageFactory>& Factories() {
  static std::map<AgentWizardPage, CProSheetAgentInstall::PageFactory> factories;
  return factories;
}

// Stands in a slot whose page another part of the console provides.
class CPlaceholderPage : public CAgentWizardPage {
 public:
  using CAgentWizardPage::CAgentWizardPage;
};

QIcon HeaderPicture(int resource) { return QIcon(QStringLiteral(":/icon/%1").arg(resource)); }

}  // namespace

CAgentWizardPage::CAgentWizardPage(CProSheetAgentInstall& sheet) : sheet_(sheet) {}

bool CAgentWizardPage::OnQueryCancel() {
  const QString caption = QString::fromStdString(CredentialCancelCaption(sheet_.m_nOperation));
  return ShowMessageBox(this, kMsgCancelWizard, caption, MsgButtons::kYesNo, MsgIcon::kQuestion) == MsgAnswer::kYes;
}

void CProSheetAgentInstall::SetPageFactory(AgentWizardPage kind, PageFactory factory) {
  Factories()[kind] = std::move(factory);
}

// An empty function stored for a kind counts as no factory, which is the same test MakePage
// applies before calling one.
bool CProSheetAgentInstall::HasPageFactory(AgentWizardPage kind) {
  auto it = Factories().find(kind);
  return it != Factories().end() && static_cast<bool>(it->second);
}

CProSheetAgentInstall::CProSheetAgentInstall(const QString& caption, CSettingDBManagement* store,
                                             QObject* mainWindow)
    : CBannerProperySheet(caption, nullptr), m_strTitle(caption), store_(store), mainWindow_(mainWindow) {
  setObjectName("CProSheetAgentInstall");
  setWizardStyle(QWizard::ClassicStyle);
  // Each page rebuilds itself on activation; Back must not reset it.
  setOption(QWizard::IndependentPages, true);
  setOption(QWizard::HaveHelpButton, true);
  EnablePageHeader();
  connect(this, &QWizard::currentIdChanged, this, &CProSheetAgentInstall::OnPageChanged);
  connect(this, &QWizard::helpRequested, this, &CProSheetAgentInstall::OnHelp);
}

CProSheetAgentInstall::~CProSheetAgentInstall() = default;

// The three kinds handled first return at once, so a factory registered for one of them is not
// consulted. For other kinds a missing factory, or one that returns null, ends in a placeholder,
// so addPage gets a real page and the sheet's page pointer may refer to a placeholder.
CAgentWizardPage* CProSheetAgentInstall::MakePage(AgentWizardPage kind) {
  switch (kind) {
    case AgentWizardPage::kHostList:
      return m_pageHostList = new CTovikAgentInstallHostList(*this);
    case AgentWizardPage::kLogin:
      return m_pageLogin = new CTovikPageAgentInstallLogin(*this);
    case AgentWizardPage::kDatabase:
      return m_pageDatabase = new CDatabasePage(*this);
    default:
      break;
  }
  auto it = Factories().find(kind);
  CAgentWizardPage* page = it != Factories().end() && it->second ? it->second(*this) : nullptr;
  if (page == nullptr) page = new CPlaceholderPage(*this);
  switch (kind) {
    case AgentWizardPage::kStatus:
      m_pageStatus = page;
      break;
    case AgentWizardPage::kAddFiler:
      m_pageAddFileServer = page;
      break;
    case AgentWizardPage::kAddWindowsServer:
      m_pageAddWinFileServer = page;
      break;
    case AgentWizardPage::kNetAgent:
      m_pageNetAgent = page;
      break;
    default:
      break;
  }
  return page;
}

// addPage gives each new page an id above the earlier ones, and order_ grows in the same step, so
// entry i of order_ belongs to entry i of pageIds(). Page depends on that match.
void CProSheetAgentInstall::AddPage(AgentWizardPage kind) {
  CAgentWizardPage* page = MakePage(kind);
  page->setObjectName(QStringLiteral("agentpage%1").arg(static_cast<int>(kind)));
  addPage(page);
  order_.push_back(kind);
}

CAgentWizardPage* CProSheetAgentInstall::Page(AgentWizardPage kind) const {
  for (size_t i = 0; i < order_.size(); ++i) {
    if (order_[i] == kind) return static_cast<CAgentWizardPage*>(page(pageIds().value(static_cast<int>(i), -1)));
  }
  return nullptr;
}

void CProSheetAgentInstall::AddOperationPages() {
  if (!IsSelectedServerOperation(m_nOperation)) AddPage(AgentWizardPage::kHostList);
  AddPage(AgentWizardPage::kLogin);
  AddPage(AgentWizardPage::kStatus);
}

// m_nAddFileServer becomes 1 here; any value but -1 makes the status page take its servers from
// the add page instead of the login page. A filer gets four pages, other host types three.
void CProSheetAgentInstall::AddFileServerPages() {
  m_nAddFileServer = 1;
  AddPage(m_nHostType == kHostTypeFiler ? AgentWizardPage::kAddFiler : AgentWizardPage::kAddWindowsServer);
  AddPage(AgentWizardPage::kDatabase);
  if (m_nHostType == kHostTypeFiler) AddPage(AgentWizardPage::kNetAgent);
  AddPage(AgentWizardPage::kStatus);
}

// Works only once, although each show calls it. A later change of operation or host type does not
// alter the header.
void CProSheetAgentInstall::OnInitDialog() {
  if (initialised_) return;
  initialised_ = true;
  setWindowTitle(m_strTitle);
  const AgentWizardPlan plan = PlanForOperation(m_nOperation, m_nHostType);
  if (plan.headerIcon != 0) SetHeaderIcon(HeaderPicture(plan.headerIcon));
  for (const std::string& line : HeaderDescriptions(m_nOperation, m_nHostType)) {
    AddPageDescription(QString::fromStdString(line));
  }
  if (IsSelectedServerOperation(m_nOperation)) SetWizButtons(kWizNext | kWizCancel);
}

void CProSheetAgentInstall::showEvent(QShowEvent* event) {
  OnInitDialog();
  CBannerProperySheet::showEvent(event);
}

// If two calls come within one event, both timers apply the flags of the second, because the value
// is read when the timer fires.
void CProSheetAgentInstall::SetWizButtons(int flags) {
  wizButtons_ = flags;
  QTimer::singleShot(0, this, [this] { ApplyWizButtons(); });
}

// With kWizNext | kWizCancel (0x12) Back is disabled, Next and Cancel are enabled and Finish is
// left alone. Leaving out the Cancel flag does not disable Cancel, and -1 means no flags were ever
// set.
void CProSheetAgentInstall::ApplyWizButtons() {
  if (wizButtons_ < 0) return;
  const int flags = wizButtons_;
  if (QAbstractButton* b = button(QWizard::BackButton)) b->setEnabled((flags & kWizBack) != 0);
  if (QAbstractButton* b = button(QWizard::NextButton)) b->setEnabled((flags & kWizNext) != 0);
  if (QAbstractButton* b = button(QWizard::FinishButton)) {
    if (flags & (kWizFinish | kWizDisabledFinish)) {
      b->setVisible(true);
      b->setEnabled((flags & kWizFinish) != 0);
    }
  }
  if (flags & kWizCancel) {
    if (QAbstractButton* b = button(QWizard::CancelButton)) b->setEnabled(true);
  }
}

void CProSheetAgentInstall::PrepareRetry(const FailedServerLists& failed) {
  const int retry = RetryOperation(m_nOperation);
  // An unchanged code normally means there is nothing to repeat. The two repeat codes are let
  // through, so a second Back still replaces the failed servers of the first.
  if (retry == m_nOperation && retry != kOpInstallMovedFiler && retry != kOpUninstallMovedFiler) return;
  m_nOperation = retry;
  if (m_pageLogin != nullptr) m_pageLogin->SetOperation(retry);
  m_failedServers = failed;
  if (m_nAddFileServer == 1 && failed.hosts.empty()) return;
  m_arrHosts = failed.hosts;
  m_arrDomains = failed.domains;
}

void CProSheetAgentInstall::OnHelp() {
  const int topic = HelpTopicForOperation(m_nOperation, m_nHostType);
  if (topic == 0) return;
  SendUserMessage(mainWindow_.data(), kHelpMessage, topic, reinterpret_cast<std::intptr_t>(this));
}

void CProSheetAgentInstall::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1) {
    OnHelp();
    event->accept();
    return;
  }
  CBannerProperySheet::keyPressEvent(event);
}

// Ids rise in page order, so a smaller id means Back: going from 2 to 1 calls OnWizardBack on page
// 2 and then OnSetActive on page 1. The order matters because the status page switches the sheet
// to the repeat operation before the credentials page is activated.
void CProSheetAgentInstall::OnPageChanged(int id) {
  const int previous = lastId_;
  lastId_ = id;
  if (previous >= 0 && id >= 0 && id < previous) {
    if (auto* left = dynamic_cast<CAgentWizardPage*>(page(previous))) left->OnWizardBack();
  }
  if (auto* current = dynamic_cast<CAgentWizardPage*>(page(id))) current->OnSetActive();
}

// The question is asked only while the sheet is visible; a hidden sheet, or one with no current
// page, closes without it.
void CProSheetAgentInstall::reject() {
  auto* current = dynamic_cast<CAgentWizardPage*>(currentPage());
  if (current != nullptr && isVisible() && !current->OnQueryCancel()) return;
  CBannerProperySheet::reject();
}
