#pragma once
// The agent's callback interface, on which the filer sends its screen
// requests, checks the agent's handle and tells it of its shutdown.
//
// A screen request is copied into a ScreenRequestRecord and answered at once;
// a screen worker from a bounded pool then completes it to the filer and
// turns it into a TmpEventNode for the view. The worker reads the DACL
// before completing a permission change (the filer applies the change once
// it is completed); every other look-up waits until the filer has its
// completion. The completion itself, after the screen delay, is made by the
// completions' threads (ScreenCompletions.h), not by the worker (which would
// hold its thread through the delay), when there is such a queue and it has
// room. A full pool refuses the request with 1450, a
// text too long for the record with 14; neither is completed nor becomes an
// event.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "agent/EventRecords.h"
#include "agent/FpolicyConnection.h"
#include "platform/fpolicy/Binding.h"
#include "platform/fpolicy/FpolicyMessages.h"
#include "platform/fpolicy/RpcServer.h"

class CEventJournal;
class CScreenCompletions;
class CScreenLookups;
namespace platform::fpolicy {
class CallPool;
}
namespace platform::security {
class DaclReader;
class ObjectProbe;
}  // namespace platform::security

// Longest texts a request record holds, in UTF-16 units.
inline constexpr size_t kMaxClientAddress = 49;
inline constexpr size_t kMaxSidText = 1023;
inline constexpr size_t kMaxRequestPath = 585;

// Results of the screen operations.
namespace ScreenResult {
constexpr int32_t kStarted = 0;
constexpr int32_t kRefused = 14;       // a text too long, or no memory
constexpr int32_t kNoWorker = 1450;    // the worker could not be started
constexpr int32_t kWrongHandle = 109;  // CheckServerHandle
}  // namespace ScreenResult

struct ScreenRequestRecord {
  int32_t filerHandle = 0;  // version 1: the request's; version 2: the registration id
  int32_t requestId = 0;
  bool version2 = false;
  std::string clientAddress;
  std::optional<std::string> clientSid;
  uint32_t operation = 0;    // code, with the request kind in 0x1F000000
  int32_t v1Values[4] = {0, 0, 0, 0};
  int32_t securityKind = 0;  // 0, 1 owner, 4 auditing, 8 permissions
  std::optional<std::string> firstOwnerSid;
  std::optional<std::string> secondOwnerSid;
  std::string displayPath;
  std::string fullPath;  // "\\?\UNC" + filer UNC name less its first "\" + "\" + path
  std::string renameDisplayPath;
  std::string renamePath;
};

// The object path of an event: the filer UNC name followed by the display
// path from its first "\" at or after index 2 (the whole display path when
// it has none there).
std::string EventObjectPath(const std::string& filerUncName, const std::string& displayPath);

class CFpolicyCallbacks {
 public:
  struct Services {
    CFpolicyConnection* connection = nullptr;
    CScreenLookups* lookups = nullptr;
    platform::security::ObjectProbe* objects = nullptr;
    platform::security::DaclReader* namedSecurity = nullptr;  // the DACL before a change
    platform::fpolicy::CallPool* pool = nullptr;
    std::chrono::milliseconds screenDelay{10};
    // Where requests wait out the screen delay; none: the worker sleeps.
    CScreenCompletions* completions = nullptr;
    // Message 1126: false when the view did not take the node.
    std::function<bool(TmpEventNode)> handOver;
    // The crash journal (EventJournal.h); none: the operations are not
    // journaled.
    CEventJournal* journal = nullptr;
    // The filer's shutdown message with the agent's handle.
    std::function<void()> onFilerShutdown;
  };

  explicit CFpolicyCallbacks(Services services);

  // The RPC server's entry for the callback interface.
  platform::fpolicy::CallResult Dispatch(const platform::fpolicy::RpcServer::CallInfo& info,
                                         const platform::fpolicy::FieldList& in);

  int32_t ScreenRequestV1(const platform::fpolicy::ScreenRequestV1Params& request);
  int32_t ScreenRequestV2(const platform::fpolicy::ScreenRequestV2Params& request);
  int32_t CheckServerHandle(int32_t handle);
  int32_t ZeroReplyOperation(int32_t* out);
  int32_t FilerShutdownRequest(int32_t handle);

  // A pool task: runs the worker; the record goes with the task.
  int ScreenThread(std::shared_ptr<const ScreenRequestRecord> record);
  // Completes the request and hands its event over; always 0.
  int ScreenWorker(const ScreenRequestRecord& record);

 private:
  // What the worker learns before the completion.
  struct BeforeCompletion {
    FileTime eventTime = 0;
    std::string objectPath;
    std::string daclBefore;
  };
  BeforeCompletion PrepareScreen(const ScreenRequestRecord& record);
  // The completion and the event.
  void FinishScreen(const ScreenRequestRecord& record, const BeforeCompletion& before);
  // The event of a completed request; without lookups, as far as the
  // request itself tells (the SID text for the user, the client's address).
  TmpEventNode MakeEvent(const ScreenRequestRecord& record, const BeforeCompletion& before, CScreenLookups* lookups);

  // Steps shared by both versions after the version's own fields; 0, or 14
  // with the record freed (logged).
  int32_t CopyTexts(ScreenRequestRecord& record, const std::optional<std::string>& clientAddress,
                    const std::optional<std::string>& clientSid, const std::optional<std::string>& displayPath,
                    const std::optional<std::string>& path, const std::optional<std::string>& renameDisplayPath,
                    const std::optional<std::string>& renamePath);
  int32_t StartScreenThread(ScreenRequestRecord record);
  bool CompleteRequest(const ScreenRequestRecord& record);

  Services s_;
};
