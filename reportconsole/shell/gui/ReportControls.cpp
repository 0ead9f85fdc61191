/*
 * Gives the report console's links, see-through text, login numbers and file icons their
 * behaviour. A link's flags become a command number in Command(), which decides both the tool tip
 * and whether a click goes to the parent or to the shared link. The icon lookup fills one list
 * that lasts for the whole run, and callers refer to its entries by index.
 */
#include "reportconsole/shell/gui/ReportControls.h"

#include <QFileIconProvider>
#include <QMimeDatabase>
#include <QMouseEvent>

#include <map>

#include "gui/UserMessage.h"
#include "reportconsole/shell/ReportPaneMessage.h"

namespace reportconsole {

static_assert(1024 + CHyperLink::kLinkCommandMessage == RPM_LINK_COMMAND);

void CHyperLink::PreSubclassWindow() {
  if (m_bConfigureDatabase) caption_ = QStringLiteral("Configure Database");
  else if (m_bRemoveFilters) caption_ = QStringLiteral("Remove Filters");
  else if (m_bApplyFilters) caption_ = QStringLiteral("Apply Filters");
  if (caption_.isEmpty()) caption_ = text();
  // A label that already has text keeps it, even as a command link; the forced caption then shows
  // only in the tool tip.
  if (text().isEmpty()) setText(caption_);
  if (Command() != 0) {
    setToolTip(caption_);
  } else {
    setToolTip(GetURL().isEmpty() ? caption_ : GetURL());
  }
  AdjustWindowToText();
}

int CHyperLink::Command() const {
  if (m_bConfigureDatabase) return kConfigureDatabase;
  if (m_bRemoveFilters) return kRemoveFilters;
  if (m_bApplyFilters) return kApplyFilters;
  return 0;
}

void CHyperLink::mouseReleaseEvent(QMouseEvent* event) {
  const int command = Command();
  if (command == 0) {
    ::CHyperLink::mouseReleaseEvent(event);
    return;
  }
  // Goes straight to QLabel, past the shared link's handler, so a command link opens no address.
  QLabel::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  SendUserMessage(parentWidget(), kLinkCommandMessage, command, 0);
}

void CImageStatic::SetWindowText(const QString& text) {
  setText(text);
  if (parentWidget() != nullptr) parentWidget()->repaint(geometry());
}

LoginDialogResource ReportLoginResource() {
  LoginDialogResource resource;
  resource.dialogId = 325;
  resource.targetId = 1087;
  resource.userEditId = 1032;
  resource.passwordEditId = 1033;
  resource.okButtonId = 1034;
  resource.emptyUserText = QStringLiteral("Please enter user name.");
  resource.emptyUserCaption = QStringLiteral("Login");
  return resource;
}

namespace {
struct IconList {
  QList<QIcon> icons;
  std::map<QString, int> byType;
};
IconList& Icons() {
  static IconList list;
  return list;
}
}  // namespace

const QList<QIcon>& CUseShGetFileInfo::GetSystemImageList() { return Icons().icons; }

int CUseShGetFileInfo::GetIconIndex(const QString& path, bool /*small*/) {
  // By the name only, as for a file that need not exist.
  const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
  // Entries are keyed by MIME type name, so a.txt and b.txt get the same index.
  IconList& list = Icons();
  auto found = list.byType.find(type.name());
  if (found != list.byType.end()) return found->second;
  QIcon icon = QIcon::fromTheme(type.iconName());
  if (icon.isNull()) icon = QIcon::fromTheme(type.genericIconName());
  if (icon.isNull()) icon = QFileIconProvider().icon(QAbstractFileIconProvider::File);
  // The list only grows at its end, so an index handed out earlier keeps pointing at the same
  // icon.
  list.icons.append(icon);
  const int index = static_cast<int>(list.icons.size()) - 1;
  list.byType.emplace(type.name(), index);
  return index;
}

}  // namespace reportconsole
