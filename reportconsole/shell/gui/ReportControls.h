#pragma once
// The report console's own versions of the shared small controls: command
// links of the filter bar, a see-through static, the login dialog's numbers
// and texts, and the file-type icon lookup of the export commands. They live
// in their own namespace so they never clash with the settings console's
// classes of the same names.
#include <QIcon>
#include <QList>
#include <QString>

#include "dbwizard_widgets/TovikDlgLogin.h"
#include "gui/HyperLink.h"
#include "gui/TransparentStatic.h"

namespace reportconsole {

// A link that either opens its address (as the shared link does) or, with
// one of the command flags set, sends RPM_LINK_COMMAND (1037) to its parent
// with the command and never opens anything.
class CHyperLink : public ::CHyperLink {
  Q_OBJECT

 public:
  // RPM_LINK_COMMAND (1037) as a WM_USER+n message.
  static constexpr int kLinkCommandMessage = 13;
  static constexpr int kConfigureDatabase = 109;
  static constexpr int kRemoveFilters = 32892;
  static constexpr int kApplyFilters = 32895;

  using ::CHyperLink::CHyperLink;

  // Set by the owner before PreSubclassWindow; the first set flag wins.
  bool m_bConfigureDatabase = false;
  bool m_bRemoveFilters = false;
  bool m_bApplyFilters = false;

  // Forces a command link's caption, fills caption and text from each other
  // and sets the tool tip (the caption for a command link, else the address
  // or caption).
  void PreSubclassWindow();
  // The command a click sends; 0 for a plain link.
  int Command() const;
  const QString& Caption() const { return caption_; }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QString caption_;
};

// A static text over its parent's picture: no background of its own, and a
// new text repaints the parent under it at once so the old text goes.
class CImageStatic : public CTransparentStatic {
  Q_OBJECT

 public:
  using CTransparentStatic::CTransparentStatic;
  void SetWindowText(const QString& text);
};

// The report console's "Login" (dialog 325): the shared dialog under the
// console's numbers and texts; its OK takes the texts without a wait cursor.
LoginDialogResource ReportLoginResource();

// File-type icons by name, without the file having to exist: one list shared
// by the whole program, one entry per type.
class CUseShGetFileInfo {
 public:
  virtual ~CUseShGetFileInfo() = default;

  static const QList<QIcon>& GetSystemImageList();
  // The list index of the icon for `path`'s type; `small` only picks the
  // size drawn, the index is the same.
  static int GetIconIndex(const QString& path, bool small);
};

}  // namespace reportconsole
