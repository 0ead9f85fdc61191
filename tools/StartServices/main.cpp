// StartServices: starts the service "AuditServer"; reads no command line.
// Exit code 0 when the start succeeded, else 1.
#include "tools/StartServices/StartServices.h"
#include "tools/common/ServiceProgram.h"

int main(int argc, char** argv) {
  return RunServiceProgram(argc, argv, [](QWidget* owner) { return StartAuditService(owner, kAuditServiceName); });
}
