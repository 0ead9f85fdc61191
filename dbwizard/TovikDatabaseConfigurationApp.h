#pragma once
// DbConfigWizard's start: one copy at a time (a second start brings the
// running wizard to the front and ends), the look the settings console
// chose, and the wizard sheet, answering raise requests while it runs.
#include <memory>

#include "platform/ipc/SingleInstance.h"

class CTovikPropertySheetCommonHandler;
namespace platform::ipc {
class QtEndpoint;
}

inline constexpr const char* kSingleInstanceMutex = "{739917F0-DCC6-49b5-9C61-DE91175C1987}";

class CTovikDatabaseConfigurationApp {
 public:
  CTovikDatabaseConfigurationApp();
  ~CTovikDatabaseConfigurationApp();

  // Within a running QApplication. False when another copy runs (it was
  // asked to come to the front): there is nothing to run then. Otherwise
  // the sheet exists, is shown and serves its caption.
  bool InitInstance();
  // Runs the shown sheet until it closes.
  int Run();

  CTovikPropertySheetCommonHandler* Sheet() const { return sheet_.get(); }

 private:
  platform::ipc::SingleInstance instance_;
  std::unique_ptr<CTovikPropertySheetCommonHandler> sheet_;
  std::unique_ptr<platform::ipc::QtEndpoint> endpoint_;
};
