// StartServices: starts the service "AuditServer"; reads no command line.
// Exit code 0 when the start succeeded, else 1.
#include "tools/StartServices/StartServices.h"
#include "tools/common/ServiceProgram.h"

namespace {

const char* const kUsage =
    "usage: StartServices\n"
    "  starts the central server's service \"AuditServer\" through the service manager\n"
    "  (VARNEL_SERVICE_MANAGER=systemd|supervisor chooses) and tells a running settings console;\n"
    "  the result is a message box, or one line on standard error without a display\n"
    "exit codes: 0 the start request succeeded; 1 it failed (the box or line says why)\n";

}  // namespace

int main(int argc, char** argv) {
  return RunServiceProgram(argc, argv, kUsage,
                           [](QWidget* owner) { return StartAuditService(owner, kAuditServiceName); });
}
