#pragma once
// Shared pieces of the service host tests.
#include <string>

#include "platform/paths/Paths.h"
#include "platform/service/testing/ServiceTesting.h"
#include "platform/text/Int32File.h"
#include "servicehost/ServiceHostTimings.h"

namespace hosttest {

using platform::service::testsupport::CopyProgram;
using platform::service::testsupport::ProcessAlive;
using platform::service::testsupport::ReadText;
using platform::service::testsupport::WaitUntil;

// Short periods for the tests. The stop wait stays long enough for a live
// stand-in to answer on a loaded machine.
inline ServiceHostTimings ShortTimings() {
  ServiceHostTimings t;
  t.childStartPause = std::chrono::milliseconds(20);
  t.stopPipeConnect = std::chrono::milliseconds(2000);
  t.stopWait = std::chrono::milliseconds(10000);
  t.flagScanPause = std::chrono::milliseconds(50);
  t.coordinatorDelay = std::chrono::milliseconds(10);
  t.markerDelay = std::chrono::milliseconds(10);
  t.watchdogPeriod = std::chrono::milliseconds(50);
  t.livenessPeriod = std::chrono::milliseconds(100);
  t.livenessPipeWait = std::chrono::milliseconds(1000);
  t.livenessConnectPause = std::chrono::milliseconds(50);
  t.livenessReadWait = std::chrono::milliseconds(500);
  t.livenessReadPause = std::chrono::milliseconds(50);
  t.serverGrace = std::chrono::milliseconds(10000);
  return t;
}

// The same as an override text for the host programs.
inline std::string ShortTimingsText() {
  return "childStartPause=20,stopPipeConnect=2000,stopWait=10000,flagScanPause=50,coordinatorDelay=10,"
         "markerDelay=10,watchdogPeriod=50,livenessPeriod=100,livenessPipeWait=1000,livenessConnectPause=50,"
         "livenessReadWait=500,livenessReadPause=50,serverGrace=10000";
}

inline bool WriteFlag(const std::string& path, int32_t value) {
  return platform::text::WriteInt32File(path, value).ok();
}

// Puts the stand-in filer agent into <agent root>/<folder>/services.
inline bool InstallStandInAgent(const std::string& agentRoot, const std::string& folder) {
  return CopyProgram(VARNEL_STANDIN, agentRoot + "/" + folder + "/services");
}

inline std::string WinAgentPeerProgram() { return platform::service::testsupport::BinDir() + "/WinAgentPeer"; }

inline size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

}  // namespace hosttest
