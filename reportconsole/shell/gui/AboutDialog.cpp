#include "reportconsole/shell/gui/AboutDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/HyperLink.h"
#include "platform/registry/MakerAddress.h"

namespace {

// Shared by all About boxes and read at the click, so a replacement also affects a dialog that is
// already open.
int (*g_opener)(const QString&) = &CHyperLink::OpenUrl;

// Names the control after its number, 1037 becoming "id1037", and returns it with its own type so
// that creation and naming fit in one expression.
template <typename T>
T* WithId(T* widget, int id) {
  widget->setObjectName(QStringLiteral("id%1").arg(id));
  return widget;
}

CHyperLink* Link(const QString& text, const QString& url, int id, QWidget* parent) {
  auto* link = WithId(new CHyperLink(text, parent), id);
  link->SetURL(url);
  return link;
}

// The visible text is the address without its "mailto:" prefix, while the link keeps the prefix so
// that it opens as mail.
CHyperLink* MailLink(const char* url, int id, QWidget* parent) {
  return Link(QString::fromUtf8(url).remove(QStringLiteral("mailto:")), QString::fromUtf8(url), id, parent);
}

QString MakerPage(const char* page) { return QString::fromStdString(platform::registry::MakerWebUrl(page)); }

}  // namespace

// Null brings back the default opener, so g_opener can be called without a test.
void CAboutDlg::SetOpener(int (*opener)(const QString&)) { g_opener = opener ? opener : &CHyperLink::OpenUrl; }

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("dialog100"));
  setWindowTitle(QStringLiteral("About VarnelAuditor for File Server"));
  auto* version = WithId(new QLabel(QString::fromUtf8(kAboutVersionText), this), 1037);
  QFont bold = version->font();
  bold.setBold(true);
  version->setFont(bold);
  auto* notice = WithId(new QLabel(QStringLiteral("Copyright (C) Varnel. All rights reserved."), this), 1038);
  auto* build = WithId(new QLabel(QString::fromUtf8(kAboutBuildText), this), 1039);
  auto* links = new QFormLayout;
  links->addRow(WithId(new QLabel(QStringLiteral("Company Website:"), this), 1136),
                Link(QString::fromStdString(platform::registry::ReadMakerWebAddress()), MakerPage(""), 1094, this));
  links->addRow(WithId(new QLabel(QStringLiteral("Support Email:"), this), 1137), MailLink(kMakerSupportMail, 1025, this));
  links->addRow(WithId(new QLabel(QStringLiteral("Sales Email:"), this), 1042), MailLink(kMakerSalesMail, 1093, this));
  auto* home = WithId(new QPushButton(QStringLiteral("Home Page"), this), 1013);
  auto* others = WithId(new QPushButton(QStringLiteral("Other Products"), this), 1014);
  auto* ok = WithId(new QPushButton(QStringLiteral("OK"), this), 1);
  // Enter presses OK, not one of the buttons that open a page.
  ok->setDefault(true);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(home, QDialogButtonBox::ActionRole);
  buttons->addButton(others, QDialogButtonBox::ActionRole);
  buttons->addButton(ok, QDialogButtonBox::AcceptRole);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(version);
  layout->addWidget(notice);
  layout->addWidget(build);
  layout->addLayout(links);
  layout->addWidget(buttons);
  connect(home, &QPushButton::clicked, this, [] { g_opener(MakerPage(kMakerProductPage)); });
  connect(others, &QPushButton::clicked, this, [] { g_opener(MakerPage(kMakerProductList)); });
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}
