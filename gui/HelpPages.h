#pragma once
// The programs' help: pages under help/ beside the programs, shown in the
// user's web browser, and F1 in the programs' dialogs.
//
// The browser is each command of the BROWSER variable in turn (separated by
// ':'; "%s" in a command stands for the page's address, else it goes last),
// else xdg-open; each runs without a shell. A command that cannot be started,
// or that ends with a failure within a few seconds (a browser that refuses to
// run as root, xdg-open finding nothing), counts as no browser; when every one
// failed the user is told so, naming the page's file.
#include <QObject>
#include <QString>

#include <functional>
#include <string>

class QWidget;

inline constexpr const char* kNoBrowserText = "No web browser could be started to show the help page %1.";

// <programFolder>/help/<topic>.html, else <programFolder>/help/<fallback> (when
// given); empty when neither exists.
std::string FindHelpPage(const std::string& programFolder, const std::string& topic,
                         const std::string& fallback = "index.html");

// Starts the browser on `page`, a local file that exists. The failure comes
// later, from the event loop: a box with kNoBrowserText over `parent` (the
// active window once it has gone), with `caption` and the information icon.
void ShowHelpPage(QWidget* parent, const QString& page, const QString& caption);

// F1 in any dialog of the program that does not answer it itself calls
// `onHelp` with that dialog. One per program, owned by its main window.
class CDialogHelpKey : public QObject {
 public:
  CDialogHelpKey(QObject* owner, std::function<void(QWidget* dialog)> onHelp);
  ~CDialogHelpKey() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void(QWidget*)> onHelp_;
  QEvent* passing_ = nullptr;  // the key handed to the dialog's own handling
};
