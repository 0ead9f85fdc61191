// StopServices: stops the service "AuditServer"; reads no command line.
// Exit code 0 when the stop succeeded, else 1.
#include "tools/StopServices/StopServices.h"
#include "tools/common/ServiceProgram.h"

int main(int argc, char** argv) {
  return RunServiceProgram(argc, argv, [](QWidget* owner) { return StopAuditService(kAuditServiceName, owner); });
}
