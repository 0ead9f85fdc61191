#include "settingsconsole/shell/FileServerSave.h"

#include <optional>

#include "platform/text/FileIo.h"
#include "platform/text/FileReplace.h"
#include "remoteadmin/FilerAgentInfoWriter.h"
#include "settingsconsole/shell/FilerAgentInfoKeys.h"
#include "settingsconsole/shell/RuleSave.h"
#include "settingsstore/SettingDBManagement.h"

namespace console {

int SaveFileServerSettings(ISaveFrame& frame, ISettingsDialog& dialog) {
  const auto values = ValuesAs<HostPropertyDialogValues>(dialog.GetValues());
  if (!values) return 0;
  CSettingDBManagement& store = frame.Store();
  auto fail = [&](std::string text) {
    if (text.empty()) text = CSettingDBManagement::kReadErrorText;
    frame.ShowMessage(&dialog, text, kConsoleCaption, MessageIcon::Error);
    return 1;
  };

  int hostType = -1;
  if (!store.GetHostType(values->server, hostType)) return fail(store.GetErrorText());
  const bool filer = hostType == 1;
  // The dialog gives the ConnectionType to store (0 with its "Async" button
  // checked, 1 with "Sync"); "{ASYNC} " follows the stored value: "TRUE" for 1.
  const int connectionType = values->connectionType == 0 ? 0 : 1;

  // The filer file is written last, inside the transaction, so a failed
  // write undoes the store's changes; a failed commit puts the file back.
  const std::string filerFile = ConsoleFilerAgentInfoPath(values->server);
  std::optional<std::string> fileBefore;
  bool fileWritten = false;
  std::string fileError;
  const bool saved = store.RunInTransaction([&] {
    if (!store.SetHostCredentials(values->server, values->domain, values->user, values->password)) return false;
    if (!filer) return true;
    if (!store.SetConnectionType(values->server, connectionType)) return false;
    fileBefore = platform::text::ReadWholeFile(filerFile);
    switch (WriteLocalFilerAgentInfoChecked(values->server, values->user, values->password, connectionType == 1,
                                            fileError)) {
      case FilerInfoWrite::Written: fileWritten = true; return true;
      case FilerInfoWrite::NoSection: return true;
      case FilerInfoWrite::Failed: return false;
    }
    return false;
  });
  if (!saved) {
    if (fileWritten && fileBefore) platform::text::ReplaceFileContents(filerFile, *fileBefore);
    return fail(fileError.empty() ? store.GetErrorText() : fileError);
  }
  frame.ShowAgentUpdateNotice();
  frame.LogActivity("File server modified", values->server);
  return 1;
}

int ApplyAdvancedSettings(ISaveFrame& frame, ISaveViews& views) {
  views.SendToRightHandView(msg::kReloadAdvanced);
  frame.ShowAgentUpdateNotice();
  return 1;
}

}  // namespace console
