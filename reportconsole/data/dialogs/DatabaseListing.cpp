/*
 * Lists databases or servers through a short-lived access object that takes over the main window's
 * time-outs. Results are collected in a local list and handed over only on success, so after a
 * failure the caller's names are unchanged and the error text is set.
 */
#include "reportconsole/data/dialogs/DatabaseListing.h"

#include "reportconsole/data/DBManupulation.h"
#include "reportconsole/data/ReportShell.h"
#include "reportconsole/data/dialogs/DialogPrompter.h"

namespace {

// A browse object with the time-outs of the main window's.
void CopyTimeouts(DBManupulation& to) {
  // With no main window object the new object keeps the time-outs it was constructed with.
  if (DBManupulation* frame = FrameDatabase()) {
    to.SetTimeouts(std::to_string(frame->GetConnectionTimeout()), std::to_string(frame->GetQueryTimeout()));
  }
}

}  // namespace

bool ListDialogDatabases(const DatabaseListRequest& request, std::vector<std::string>& names, std::string& error) {
  error.clear();
  const int windows = request.windowsAuthentication ? 1 : 0;
  // Authentication is coded two ways here: the constructor gets 0 for Windows and 1 for SQL, while
  // the listing calls below get 1 for Windows.
  DBManupulation browse(request.server, std::string(), windows ? 0 : 1, request.userName, request.password);
  CopyTimeouts(browse);
  std::vector<std::string> found;
  if (browse.ListServerDatabases(request.server, windows, request.userName, request.password, found) == 0) {
    // Drops names the first attempt may have left, so that the two sources are not mixed. If the
    // second attempt fails too, the error is read after it.
    found.clear();
    if (browse.EnumerateDatabases(request.server, request.userName, request.password, windows, found) == 0) {
      error = WithoutSecret(browse.GetLastErrorText(), request.password);
      return false;
    }
  }
  names = std::move(found);
  return true;
}

bool ListDialogServers(std::vector<std::string>& names, std::string& error) {
  error.clear();
  DBManupulation browse(std::string(), std::string(), 0, std::string(), std::string());
  CopyTimeouts(browse);
  std::vector<std::string> found;
  if (browse.EnumerateServers(found) == 0) {
    error = browse.GetLastErrorText();
    return false;
  }
  names = std::move(found);
  return true;
}
