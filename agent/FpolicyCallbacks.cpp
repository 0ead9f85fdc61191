/*
 * Carries the filer's calls from their encoded fields to an answer, and a screen request further
 * on to a completion and an event. Dispatch picks the handler; both screen handlers fill a record,
 * have CopyTexts check its texts and let StartScreenThread queue the rest, so the filer gets its
 * answer without waiting for the completion. The queued work has a prepare part and a finish part,
 * joined by BeforeCompletion, which may run on different threads. The record is const once it is
 * shared, so those threads read it without a lock.
 */
#include "agent/FpolicyCallbacks.h"

#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <thread>

#include "agent/FpolicyLog.h"
#include "agent/ObjectSecurity.h"
#include "agent/EventJournal.h"
#include "agent/ScreenCompletions.h"
#include "agent/ScreenLookups.h"
#include "platform/fpolicy/CallPool.h"
#include "platform/fpolicy/Interfaces.h"
#include "platform/fpolicy/StatusCodes.h"
#include "platform/text/Text.h"

namespace fp = platform::fpolicy;
namespace op = FpolicyOperation;

namespace {

// The length limits count UTF-16 units, not the bytes of the UTF-8 text: "é" is two bytes but one
// unit, and a character beyond U+FFFF is four bytes but two units.
size_t Units(const std::string& text) { return platform::text::Utf8ToUtf16(text).size(); }

// Returns a reference, not a copy; the static string keeps it valid for an absent text. For a
// present text the reference lives only as long as the optional passed in, so do not pass a
// temporary and keep the result.
const std::string& OrEmpty(const std::optional<std::string>& s) {
  static const std::string empty;
  return s ? *s : empty;
}

// The event's operation and file flag for an operation code.
int32_t EventOperationOf(uint32_t code, int32_t securityKind, int32_t* isFile) {
  switch (code) {
    case op::kOpen: *isFile = 1; return EventOperation::kReadBasicInfo;
    case op::kCreateFile: *isFile = 1; return EventOperation::kCreate;
    case op::kRenameFile: *isFile = 1; return EventOperation::kRename;
    case op::kDeleteFile: *isFile = 1; return EventOperation::kDelete;
    case op::kDeleteFolder: *isFile = 0; return EventOperation::kDelete;
    case op::kRenameFolder: *isFile = 0; return EventOperation::kRename;
    case op::kCreateFolder: *isFile = 0; return EventOperation::kCreate;
    // The operation code does not tell a file from a folder here, so 0 is provisional: MakeEvent
    // asks the object probe when it has look-ups. A securityKind outside the three below gives
    // operation 0.
    case op::kSetAttributes:
      *isFile = 0;
      if (securityKind == 8) return EventOperation::kSecurityPermissions;
      if (securityKind == 1) return EventOperation::kSecurityOwner;
      if (securityKind == 4) return EventOperation::kSecurityAuditing;
      return 0;
    case op::kRead: *isFile = 1; return EventOperation::kRead;
    case op::kWrite: *isFile = 1; return EventOperation::kModify;
    default: *isFile = 0; return 0;
  }
}

}  // namespace

// Swaps the host part of the display path for the filer's UNC name. With "\\FILER" and
// "\\host\vol\a.txt", the search from index 2 skips the leading pair and finds the backslash
// before "vol", giving "\\FILER\vol\a.txt".
std::string EventObjectPath(const std::string& filerUncName, const std::string& displayPath) {
  const size_t slash = displayPath.size() > 2 ? displayPath.find('\\', 2) : std::string::npos;
  return filerUncName + (slash == std::string::npos ? displayPath : displayPath.substr(slash));
}

CFpolicyCallbacks::CFpolicyCallbacks(Services services) : s_(std::move(services)) {}

// Two kinds of failure leave here. Fields that do not decode, or an unknown opnum, become an RPC
// fault and no handler runs; a handler's own refusal, such as 14 or 1450, travels as the result of
// a normal return.
fp::CallResult CFpolicyCallbacks::Dispatch(const fp::RpcServer::CallInfo& info, const fp::FieldList& in) {
  auto refused = [&] {
    LogFpolicy("FPolicy call %u refused: its parameters do not decode\n", static_cast<unsigned>(info.opnum));
    return fp::CallResult::Faulted(fp::Status::kBadStubData);
  };
  int32_t handle = 0;
  switch (info.opnum) {
    case fp::CallbackOp::kScreenRequestV1: {
      fp::ScreenRequestV1Params r;
      if (!fp::DecodeScreenV1(in, &r)) return refused();
      return fp::CallResult::Returned(fp::EncodeResult(ScreenRequestV1(r)));
    }
    case fp::CallbackOp::kCheckHandle:
      if (!fp::DecodeHandle(in, true, &handle)) return refused();
      return fp::CallResult::Returned(fp::EncodeResult(CheckServerHandle(handle)));
    case fp::CallbackOp::kZeroReply: {
      if (!fp::DecodeZeroReplyCall(in)) return refused();
      int32_t out = -1;
      const int32_t result = ZeroReplyOperation(&out);
      return fp::CallResult::Returned(fp::EncodeZeroReplyReply(result, out));
    }
    case fp::CallbackOp::kShutdown:
      if (!fp::DecodeHandle(in, true, &handle)) return refused();
      return fp::CallResult::Returned(fp::EncodeResult(FilerShutdownRequest(handle)));
    case fp::CallbackOp::kScreenRequestV2: {
      fp::ScreenRequestV2Params r;
      if (!fp::DecodeScreenV2(in, &r)) return refused();
      return fp::CallResult::Returned(fp::EncodeResult(ScreenRequestV2(r)));
    }
    case fp::CallbackOp::kNoOp:
      if (!fp::DecodeNoOpCall(in)) return refused();
      return fp::CallResult::Returned(fp::EncodeResult(0));
    default:
      LogFpolicy("FPolicy call %u refused: no such operation\n", static_cast<unsigned>(info.opnum));
      return fp::CallResult::Faulted(fp::Status::kProcNumOutOfRange);
  }
}

// Checks each text before storing it and stops at the first that is too long. The caller must have
// set record.operation beforehand, because the rename part depends on it. On refusal the record
// may be partly filled; both callers return at once and drop it.
int32_t CFpolicyCallbacks::CopyTexts(ScreenRequestRecord& record, const std::optional<std::string>& clientAddress,
                                     const std::optional<std::string>& clientSid,
                                     const std::optional<std::string>& displayPath,
                                     const std::optional<std::string>& path,
                                     const std::optional<std::string>& renameDisplayPath,
                                     const std::optional<std::string>& renamePath) {
  const std::string& uncName = s_.connection->Parameters().filerUncName;
  if (Units(OrEmpty(clientAddress)) > kMaxClientAddress) {
    LogFpolicy("Error: client IP is too long\n");
    return ScreenResult::kRefused;
  }
  record.clientAddress = OrEmpty(clientAddress);
  // An absent SID stays absent instead of becoming an empty text, so the name look-up later
  // receives the same distinction.
  if (clientSid && Units(*clientSid) > kMaxSidText) {
    std::printf("Error: client SID is too long\n");
    std::fflush(stdout);
    return ScreenResult::kRefused;
  }
  record.clientSid = clientSid;
  if (Units(OrEmpty(displayPath)) > kMaxRequestPath) {
    LogFpolicy("Error: display path too long for buffer\n");
    return ScreenResult::kRefused;
  }
  record.displayPath = OrEmpty(displayPath);
  // The 8 covers what is added around the two names: seven units of "\\?\UNC" and one separator.
  // With a UNC name of 7 units the path may have 570, since 570 + 7 + 8 = 585.
  if (Units(OrEmpty(path)) + Units(uncName) + 8 > kMaxRequestPath) {
    LogFpolicy("Error: access path name too long for buffer\n");
    std::printf("%s\n", OrEmpty(path).c_str());
    std::fflush(stdout);
    return ScreenResult::kRefused;
  }
  // Dropping the first backslash of the UNC name leaves a single one after "UNC": "\\FILER" and
  // "vol\a.txt" give "\\?\UNC\FILER\vol\a.txt". This is the path the completion sends back; events
  // use the display path instead.
  record.fullPath = "\\\\?\\UNC" + uncName.substr(uncName.empty() ? 0 : 1) + "\\" + OrEmpty(path);
  // Only the low byte is tested, so the request kind in the high bits cannot look like a rename.
  // For other operations the rename texts are neither measured nor stored, and an overlong one
  // does not refuse the request.
  if ((record.operation & 0xFF & op::kRenameBits) != 0) {
    if (Units(OrEmpty(renameDisplayPath)) > kMaxRequestPath) {
      LogFpolicy("Error: rename display path too long for buffer\n");
      return ScreenResult::kRefused;
    }
    if (Units(OrEmpty(renamePath)) > kMaxRequestPath) {
      LogFpolicy("Error: rename path too long for buffer");
      return ScreenResult::kRefused;
    }
    record.renameDisplayPath = OrEmpty(renameDisplayPath);
    record.renamePath = OrEmpty(renamePath);
  }
  return ScreenResult::kStarted;
}

// Leaves securityKind at 0, since no security flags are read for this version. A set-attributes
// request arriving here therefore reads no DACL and sets neither change flag in its event.
int32_t CFpolicyCallbacks::ScreenRequestV1(const fp::ScreenRequestV1Params& r) {
  try {
    ScreenRequestRecord record;
    record.version2 = false;
    record.filerHandle = r.filerHandle;
    record.requestId = r.requestId;
    record.operation = static_cast<uint32_t>(r.operation);
    // The request's values 1 to 4 land in slots 0 to 3; its value 0 is not copied.
    for (int i = 0; i < 4; ++i) record.v1Values[i] = r.values[i + 1];
    const int32_t copied =
        CopyTexts(record, r.clientAddress, r.clientSid, r.displayPath, r.path, r.renameDisplayPath, r.renamePath);
    if (copied != ScreenResult::kStarted) return copied;
    return StartScreenThread(std::move(record));
  } catch (const std::bad_alloc&) {
    LogFpolicy("Warning: Unable to allocate memory for screen request of\n");
    LogFpolicy("   %s. Continuing...\n", OrEmpty(r.displayPath).c_str());
    return ScreenResult::kRefused;
  }
}

int32_t CFpolicyCallbacks::ScreenRequestV2(const fp::ScreenRequestV2Params& r) {
  try {
    ScreenRequestRecord record;
    record.version2 = true;
    // This version's record takes the agent's current registration id as its handle, not one from
    // the request.
    record.filerHandle = s_.connection->RegistrationId();
    record.requestId = r.requestId;
    record.securityKind = 0;
    record.operation = r.operation;
    if (r.operation == op::kSetAttributes) {
      // One kind is kept per request, and the order of the tests decides which: permissions before
      // owner before auditing. Flags 0x9 give 8, and flags 0x5 give 1, so the auditing bit is then
      // not recorded.
      if (r.securityFlags & 0x8) {
        record.securityKind = 8;
      } else if (r.securityFlags & 0x1) {
        record.securityKind = 1;
      } else if (r.securityFlags & 0x4) {
        record.securityKind = 4;
      }
      if (record.securityKind == 1) {
        // Owner SIDs beyond what the record held are not SIDs: they are
        // dropped (their look-up gives the empty text).
        if (r.secondSid.sid && Units(*r.secondSid.sid) <= kMaxSidText) record.firstOwnerSid = r.secondSid.sid;
        // The SIDs change places: the request's secondSid has become the first owner, and its
        // ownerSid becomes the second. MakeEvent writes them to securityText and securityText2 in
        // that order.
        if (r.ownerSid.sid && Units(*r.ownerSid.sid) <= kMaxSidText) record.secondOwnerSid = r.ownerSid.sid;
      }
    }
    const int32_t copied = CopyTexts(record, r.clientAddress, r.clientSid.sid, r.displayPath, r.path,
                                     r.renameDisplayPath, r.renamePath);
    if (copied != ScreenResult::kStarted) return copied;
    return StartScreenThread(std::move(record));
  } catch (const std::bad_alloc&) {
    LogFpolicy("Warning: Unable to allocate memory for screen request of\n");
    LogFpolicy("   %s. Continuing...\n", OrEmpty(r.displayPath).c_str());
    return ScreenResult::kRefused;
  }
}

// Chooses between the completion queue and the worker pool, and returns once one of them has taken
// the request. The queued tasks capture this, so the callbacks object must outlive all work still
// waiting in either.
int32_t CFpolicyCallbacks::StartScreenThread(ScreenRequestRecord record) {
  // Shared ownership lets the record survive a refused Schedule call: the task offered there holds
  // its own reference, and the pool can still be given the same record.
  auto shared = std::make_shared<const ScreenRequestRecord>(std::move(record));
  // A request that needs nothing from the filer before its completion (no
  // DACL to read, the filer's clock known) goes to the completions at once:
  // a worker would only hand it on.
  const uint32_t operation = shared->operation;
  const bool daclBefore = (operation & op::kKindBits) != op::kKindNoUser && (operation & op::kSetAttributes) != 0 &&
                          shared->securityKind == 8;
  if (s_.completions != nullptr && !daclBefore) {
    // If the filer's time is not yet known, control falls through to the pool, where PrepareScreen
    // obtains it on a worker instead of holding up the answer to the filer.
    if (const std::optional<FileTime> now = s_.lookups->KnownFilerTime()) {
      auto before = std::make_shared<BeforeCompletion>();
      before->eventTime = *now;
      // This stands in for PrepareScreen, so time and path must both be filled here; daclBefore
      // may stay empty because requests that need it were excluded above.
      before->objectPath = EventObjectPath(s_.connection->Parameters().filerUncName, shared->displayPath);
      const auto due = CScreenCompletions::Clock::now() + s_.screenDelay;
      // A refusal by the queue is not an error. The request goes on to the pool, and the values
      // prepared here are discarded and built again there.
      if (s_.completions->Schedule(due, [this, shared, before] { FinishScreen(*shared, *before); }))
        return ScreenResult::kStarted;
    }
  }
  if (!s_.pool->TrySubmit([this, shared] { ScreenThread(shared); })) {
    LogFpolicy("Warning: Unable to create a server thread to screen\n");
    LogFpolicy("     %s. Continuing...\n", shared->displayPath.c_str());
    return ScreenResult::kNoWorker;
  }
  return ScreenResult::kStarted;
}

// Runs on a pool worker. With a completion queue it only prepares the request and passes the
// finish on, which frees the worker during the delay; without one, ScreenWorker does everything on
// this thread.
int CFpolicyCallbacks::ScreenThread(std::shared_ptr<const ScreenRequestRecord> record) {
  if (s_.completions != nullptr) {
    auto before = std::make_shared<const BeforeCompletion>(PrepareScreen(*record));
    // The delay is counted from the end of the preparation, so a slow DACL read does not use it
    // up.
    const auto due = CScreenCompletions::Clock::now() + s_.screenDelay;
    if (s_.completions->Schedule(due, [this, record, before] { FinishScreen(*record, *before); })) return 0;
    // No room to wait there: the worker waits.
    std::this_thread::sleep_until(due);
    // The worker slept until the same due time the queue was offered, so the failed attempt adds
    // no second delay.
    FinishScreen(*record, *before);
    return 0;
  }
  return ScreenWorker(*record);
}

// The registration id is counted up before each attempt, so only the number of the latest attempt
// matches. After a new attempt begins, a handle from an earlier one gets 109.
int32_t CFpolicyCallbacks::CheckServerHandle(int32_t handle) {
  const int32_t expected = s_.connection->RegistrationId();
  if (handle == expected) return 0;
  std::fprintf(stderr, "Filer gave handle %d but I expected %d\n", handle, expected);
  return ScreenResult::kWrongHandle;
}

int32_t CFpolicyCallbacks::ZeroReplyOperation(int32_t* out) {
  *out = 0;
  return 0;
}

// Answers 0 whether or not the handle matches; a mismatch is only logged. The shutdown callback
// runs on the calling thread before the answer is returned, so a slow callback delays the filer's
// reply.
int32_t CFpolicyCallbacks::FilerShutdownRequest(int32_t handle) {
  LogFpolicy("Info: Got a shutdown msg from filer\n");
  const int32_t expected = s_.connection->RegistrationId();
  if (handle == expected) {
    LogFpolicy("\t\t...Shutting down...\n\n");
    if (s_.onFilerShutdown) s_.onFilerShutdown();
    return 0;
  }
  LogFpolicy("\t\t...Filer sent wrong handle...ignoring...\n");
  LogFpolicy("\t\t handle should be %d\n", expected);
  LogFpolicy(" handle sent is %d\n", handle);
  return 0;
}

// Returns true when the call came back without a fault, and logs otherwise. It can block while a
// registration is in progress, so it must not be called from the thread that has to end that
// registration.
bool CFpolicyCallbacks::CompleteRequest(const ScreenRequestRecord& record) {
  const FpolicyParameters& params = s_.connection->Parameters();
  fp::CompletionRequest done;
  done.requestId = record.requestId;
  done.result = 0;
  done.path = record.fullPath;
  done.secondText = std::string();
  // A screen sent while the agent registers waits for the registration's
  // binding and filer handle.
  std::shared_ptr<fp::Binding> binding = s_.connection->AwaitBinding();
  // Read this only after AwaitBinding has returned. The registering thread sets the handle before
  // it publishes the binding, so this order picks up the handle of the finished registration; read
  // earlier, an old handle could be paired with a new binding.
  done.filerHandle = s_.connection->FilerHandle();
  // Without a binding the call cannot be made, as with a freed handle.
  fp::CallResult r = binding ? binding->Call(fp::FilerOp::kCompleteRequest, fp::EncodeCompletion(done, params.version2))
                             : fp::CallResult::Faulted(fp::Status::kInvalidBinding);
  if (!r.fault) return true;  // the filer's answer is not examined
  // A missing binding was given this same code above, so both cases end in this message and the
  // request number is not logged for them.
  if (r.code == fp::Status::kInvalidBinding) {
    LogFpolicy("Invalid binding handle exception reported while trying to register ");
    LogFpolicy("with filer %s\n", params.filerUncName.c_str());
    return false;
  }
  if (r.code == fp::Status::kCallFailed) {
    LogFpolicy("Failed remote procedure call reported while trying\n");
  } else {
    LogFpolicy("Exception 0x%X reported while trying\n", r.code);
  }
  LogFpolicy("  to return request %d ", record.requestId);
  LogFpolicy("on file '%s'\n", record.fullPath.c_str());
  return false;
}

// The path without a completion queue: the same prepare, wait and finish, with this thread asleep
// for the delay.
int CFpolicyCallbacks::ScreenWorker(const ScreenRequestRecord& record) {
  const BeforeCompletion before = PrepareScreen(record);
  if (s_.screenDelay.count() > 0) std::this_thread::sleep_for(s_.screenDelay);
  FinishScreen(record, before);
  return 0;
}

// The steps share one try block, so a failure keeps what the earlier ones stored: if the DACL read
// throws, time and path are already set and only daclBefore is empty. The request is still
// completed afterwards.
CFpolicyCallbacks::BeforeCompletion CFpolicyCallbacks::PrepareScreen(const ScreenRequestRecord& record) {
  const FpolicyParameters& params = s_.connection->Parameters();
  const uint32_t operation = record.operation;
  const bool security = (operation & op::kSetAttributes) != 0;
  const bool withUser = (operation & op::kKindBits) != op::kKindNoUser;

  // Before the completion: the time of the operation and the DACL as it was
  // before the change, which the filer applies once it is completed.
  BeforeCompletion before;
  try {
    before.eventTime = s_.lookups->FilerTime();
    before.objectPath = EventObjectPath(params.filerUncName, record.displayPath);
    if (withUser && security && record.securityKind == 8) {
      before.daclBefore = ReadObjectSecurity(*s_.namedSecurity, before.objectPath);
    }
  } catch (const std::exception& e) {
    LogFpolicy("Screen request %d: %s\n", record.requestId, e.what());
  }
  return before;
}

// The order here matters: journal the operation, complete it to the filer, do the look-ups, finish
// the journal entry, then hand the event over. Each stage catches std::exception itself, so a
// failure in one does not keep the request from being completed.
void CFpolicyCallbacks::FinishScreen(const ScreenRequestRecord& record, const BeforeCompletion& before) {
  // The journal holds the operation before the filer has its completion, so
  // that no end of the process loses a completed operation.
  uint64_t seq = 0;
  // A seq of 0 stands for "no journal entry", whether there is no journal or recording threw; the
  // later journal steps test it for that reason.
  if (s_.journal != nullptr) {
    try {
      // Passing no look-ups keeps name resolution out of the time the filer spends waiting for its
      // completion.
      seq = s_.journal->Record(MakeEvent(record, before, nullptr));
    } catch (const std::exception& e) {
      LogFpolicy("Screen request %d not journaled: %s\n", record.requestId, e.what());
    }
  }
  // The operation happened on the filer whether or not the completion
  // reached it: a failed completion is logged and the event kept.
  try {
    CompleteRequest(record);
  } catch (const std::exception& e) {
    LogFpolicy("Screen request %d not completed: %s\n", record.requestId, e.what());
  }

  // After the completion. An event whose look-ups fail is still kept, as it
  // was journaled (the filer's own texts, a SID for a name), so the
  // operation is neither lost nor left unsettled to hold every later
  // segment of the journal for the rest of the run.
  std::optional<TmpEventNode> node;
  try {
    node = MakeEvent(record, before, s_.lookups);
  } catch (const std::exception& e) {
    LogFpolicy("Screen request %d: its look-ups failed, the event keeps what the filer sent: %s\n",
               record.requestId, e.what());
  }
  bool handed = false;
  try {
    // Reached with an empty node only when the look-ups threw; this second build uses just the
    // record and the prepared values.
    if (!node) node = MakeEvent(record, before, nullptr);
    if (seq != 0) {
      // The entry is finished with the full event before the node is moved away below, and the
      // node takes the sequence number with it so that the entry can still be identified later.
      s_.journal->Finish(seq, *node);
      node->journalSeq = seq;
    }
    // A node the view no longer takes (its stop began) stays in the journal
    // for the next start.
    handed = true;
    if (s_.handOver) s_.handOver(std::move(*node));
  } catch (const std::exception& e) {
    LogFpolicy("Screen request %d completed without an event: %s\n", record.requestId, e.what());
    // Settles the entry only if the failure came before the hand-over began. Once handed is true,
    // an exception leaves the entry in the journal, like a node the view did not take.
    if (seq != 0 && !handed) s_.journal->Settle(seq);
  }
}

// Builds an event without changing the record, so FinishScreen can call it repeatedly: first for
// the journal, then with look-ups, and once more without them if those throw.
TmpEventNode CFpolicyCallbacks::MakeEvent(const ScreenRequestRecord& record, const BeforeCompletion& before,
                                          CScreenLookups* lookups) {
  const FpolicyParameters& params = s_.connection->Parameters();
  const uint32_t operation = record.operation;
  const uint32_t kind = operation & op::kKindBits;
  const uint32_t code = operation & op::kCodeBits;
  const bool security = (operation & op::kSetAttributes) != 0;
  const bool withUser = kind != op::kKindNoUser;
  const std::string& objectPath = before.objectPath;
  const auto sidName = [&](const std::optional<std::string>& sid) {
    return lookups ? lookups->LookupSidName(params.filerUncName, sid) : sid.value_or(std::string());
  };

  TmpEventNode node;
  node.eventTime = before.eventTime;
  node.result = EventResult::kAllowed;
  // The kind bits have been masked off, so the code alone selects the operation; isFile is filled
  // by the same call.
  node.operation = EventOperationOf(code, record.securityKind, &node.isFile);
  // A request of the no-user kind keeps an empty user name, even if it carried a SID.
  if (withUser) node.userName = sidName(record.clientSid);
  if (!record.clientAddress.empty()) {
    node.clientHost = record.clientAddress;
    const std::string host = lookups ? lookups->ResolveClientHost(record.clientAddress) : std::string();
    // Address and name are joined in one text: "client1" resolved to "pc7" becomes "client1 ( pc7
    // )". With no name found the address stands alone.
    if (!host.empty()) node.clientHost += " ( " + host + " )";
  }
  node.clientUnknown = 0;
  node.processName = "system";
  node.path = objectPath;
  if (security) {
    // Replaces the provisional 0 from EventOperationOf. Without look-ups the object is not probed,
    // so a security change is journaled with isFile 0 at first.
    if (lookups) node.isFile = IsFileObject(*s_.objects, objectPath);
    node.daclChange = record.securityKind == 8 ? 1 : 0;
    node.ownerChange = record.securityKind == 1 ? 1 : 0;
    if (record.securityKind == 8) {
      // The two security texts change meaning with the kind: the earlier DACL and the filer's UNC
      // name here, the two owner names below. A reader must check daclChange and ownerChange
      // first; for auditing both flags are 0 and both texts stay untouched.
      node.securityText = before.daclBefore;
      node.securityText2 = params.filerUncName;
    } else if (record.securityKind == 1) {
      node.securityText = sidName(record.firstOwnerSid);
      node.securityText2 = sidName(record.secondOwnerSid);
    }
  }
  if ((operation & 0xFF & op::kRenameBits) != 0) {
    // Built from the rename display path, the same way as the old path, so that both names in the
    // event have the same form.
    node.newPath = EventObjectPath(params.filerUncName, record.renameDisplayPath);
  }
  return node;
}
