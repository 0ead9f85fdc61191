/*
 * Keeps the process-wide handlers through which code without a console reaches one, and tracks
 * which workers the question thread is joining. Setters store a handler under one mutex; the query
 * functions copy it out, release the lock and then call the copy, or fall back to a default when
 * none is set. The join bookkeeping has its own mutex: a scope object enters a worker's id before
 * the join and removes it afterwards, and QuestionThreadIsJoining looks it up.
 */
#include "remoteadmin/ConsoleHooks.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <set>

#include "platform/ontapi/CertificateTrust.h"
#include "platform/ssh/HostKeys.h"
#include "remoteadmin/DirectoryDialogHook.h"
#include "remoteadmin/LoginRequest.h"

namespace {

std::mutex& HooksMutex() {
  static std::mutex mutex;
  return mutex;
}

struct Hooks {
  HostTypeHandler hostType;
  FilerAccountHandler filerAccount;
  MessageSink messages;
};

// Built on first use, so a handler can be set even while other files' static objects are still
// being constructed.
Hooks& TheHooks() {
  static Hooks hooks;
  return hooks;
}

// A copy taken under the lock, so a handler runs without holding it.
template <typename F>
F Get(F Hooks::*member) {
  std::lock_guard<std::mutex> lock(HooksMutex());
  return TheHooks().*member;
}

template <typename F>
void Set(F Hooks::*member, F value) {
  // The mutex is not recursive, so nothing that runs during this assignment, such as the
  // destructor of a replaced handler's captures, may call back into these functions.
  std::lock_guard<std::mutex> lock(HooksMutex());
  TheHooks().*member = std::move(value);
}

}  // namespace

void SetHostTypeHandler(HostTypeHandler handler) { Set(&Hooks::hostType, std::move(handler)); }

int QueryHostType(const std::string& server) {
  const HostTypeHandler handler = Get(&Hooks::hostType);
  return handler ? handler(server) : kHostTypeWindows;
}

void SetFilerAccountHandler(FilerAccountHandler handler) { Set(&Hooks::filerAccount, std::move(handler)); }

bool QueryFilerAccount(const std::string& filer, std::string& user, std::string& password) {
  const FilerAccountHandler handler = Get(&Hooks::filerAccount);
  // A handler that reports success with an empty user counts as no account; an empty password is
  // accepted.
  return handler && handler(filer, user, password) && !user.empty();
}

void SetMessageSink(MessageSink sink) { Set(&Hooks::messages, std::move(sink)); }

void ShowConsoleMessage(const std::string& text, const std::string& caption, MessageIcon icon, void* owner) {
  const MessageSink sink = Get(&Hooks::messages);
  if (sink) {
    sink(text, caption, icon, owner);
    return;
  }
  std::fprintf(stderr, "%s%s%s\n", caption.c_str(), caption.empty() ? "" : ": ", text.c_str());
}

std::vector<ConsoleHookState> ConsoleFacingHooks() {
  return {
      {"login request", true, HasLoginRequestHandler()},
      {"message sink", true, static_cast<bool>(Get(&Hooks::messages))},
      {"host-key question", true, platform::ssh::HasHostKeyQuestion()},
      {"directory dialogs", false, GetDirectoryDialogs() != nullptr},
      {"host type", false, static_cast<bool>(Get(&Hooks::hostType))},
      {"filer account", false, static_cast<bool>(Get(&Hooks::filerAccount))},
      {"filer-certificate question", false, platform::ontapi::HasCertificateQuestion()},
  };
}

namespace {

std::mutex& QuestionThreadMutex() {
  static std::mutex mutex;
  return mutex;
}

// Until a thread is named, this id equals that of no running thread, so no join is counted.
std::thread::id& TheQuestionThread() {
  static std::thread::id id;
  return id;
}

// The workers the question thread is joining (a join can nest in a join).
std::multiset<std::thread::id>& JoinedWorkers() {
  static std::multiset<std::thread::id> joined;
  return joined;
}

}  // namespace

void SetQuestionThread(std::thread::id id) {
  std::lock_guard<std::mutex> lock(QuestionThreadMutex());
  TheQuestionThread() = id;
}

bool QuestionThreadIsJoining(std::thread::id asker) {
  std::lock_guard<std::mutex> lock(QuestionThreadMutex());
  return JoinedWorkers().count(asker) > 0;
}

QuestionThreadJoinScope::QuestionThreadJoinScope(std::thread::id joined) : joined_(joined) {
  std::lock_guard<std::mutex> lock(QuestionThreadMutex());
  // Only joins made by the question thread can block the questions. The result is kept so the
  // destructor undoes exactly what was done here, even if another thread is named meanwhile.
  counted_ = TheQuestionThread() == std::this_thread::get_id();
  if (counted_) JoinedWorkers().insert(joined_);
}

QuestionThreadJoinScope::~QuestionThreadJoinScope() {
  if (!counted_) return;
  std::lock_guard<std::mutex> lock(QuestionThreadMutex());
  // Erasing by iterator removes one entry; erasing by value would also drop the entry of an outer
  // scope for the same worker.
  JoinedWorkers().erase(JoinedWorkers().find(joined_));
}
