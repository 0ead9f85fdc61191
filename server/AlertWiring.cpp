/*
 * Builds a CAlertCenter whose options call back into a CMainFrame, then moves it into that frame
 * through SetAlertSink.
 */
#include "server/AlertWiring.h"

#include "server/MainFrame.h"

CAlertCenter& AttachAlertCenter(CMainFrame& frame) { return AttachAlertCenter(frame, CAlertCenter::Options()); }

CAlertCenter& AttachAlertCenter(CMainFrame& frame, CAlertCenter::Options options) {
  // The callbacks capture this raw pointer, so the frame must outlive their use. The assignments
  // below overwrite whatever the caller put in those options.
  CMainFrame* f = &frame;
  options.timings = frame.Timings();
  options.errorLog = [f](const std::string& line) { f->WriteErrorLog(line); };
  options.logLock = &frame.ErrorLog().LogLock();
  options.auditDbInfoChanged = [f] { f->AuditDbSettings().Clear(); };
  options.setHoldTime = [f](int seconds) { f->Intake().SetHoldTime(seconds); };
  options.mailLogToErrorLog = true;
  options.sshLogToErrorLog = true;
  auto center = std::make_unique<CAlertCenter>(std::move(options));
  CAlertCenter& ref = *center;
  frame.SetAlertSink(std::move(center));
  return ref;
}
