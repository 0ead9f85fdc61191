#pragma once
// What the remote-administration classes ask of the console without knowing
// it (they are compiled into the server and the tools too, which have no
// console): the type of a file server, the account of a filer, and message
// boxes. Each is a process-wide handler the console sets once; unset, a
// program behaves as one without a person: Windows hosts, no account, and
// messages written to the standard error stream as log lines.
#include <functional>
#include <string>
#include <thread>
#include <vector>

inline constexpr int kHostTypeWindows = 0;
inline constexpr int kHostTypeFiler = 1;  // a NetApp filer

// The HostType of the file server's record (the console's
// CMainFrame::GetHostType); 1 means a NetApp filer.
using HostTypeHandler = std::function<int(const std::string& server)>;
void SetHostTypeHandler(HostTypeHandler handler);
// 0 when no handler is set.
int QueryHostType(const std::string& server);

// The account the console keeps for a filer (its agent system record), for
// the filer's management interface. False when it keeps none.
using FilerAccountHandler = std::function<bool(const std::string& filer, std::string& user, std::string& password)>;
void SetFilerAccountHandler(FilerAccountHandler handler);
bool QueryFilerAccount(const std::string& filer, std::string& user, std::string& password);

enum class MessageIcon { kNone, kInformation, kWarning, kStop };

// A message box with an OK button, shown modally over `owner` (the console's
// window, passed through untouched; may be null). An empty caption means
// the program's title.
using MessageSink = std::function<void(const std::string& text, const std::string& caption, MessageIcon icon,
                                       void* owner)>;
void SetMessageSink(MessageSink sink);
void ShowConsoleMessage(const std::string& text, const std::string& caption, MessageIcon icon, void* owner);

// Every handler the remote-administration classes (and the SSH and filer
// layers under them) ask a person or the console through, and whether the
// process has set it. Every GUI program that opens a remote host installs those marked
// forEveryRemoteHostProgram; the settings console installs all of them.
// Programs without a person install none and keep the unattended behaviour.
struct ConsoleHookState {
  std::string name;
  bool forEveryRemoteHostProgram;  // login dialog, message boxes, host keys
  bool installed;
};
std::vector<ConsoleHookState> ConsoleFacingHooks();

// A worker's question waits for the thread that shows it (a console's GUI
// thread); that thread, joining the worker, would wait for it in turn. The
// thread that shows the questions names itself; while it joins a worker
// through JoinRefusingQuestions, that worker's questions not yet shown are
// refused (as Cancel or No would), so the worker ends and the join returns.
// Other workers' questions wait to be shown once the join is over.
void SetQuestionThread(std::thread::id id);
bool QuestionThreadIsJoining(std::thread::id asker);

class QuestionThreadJoinScope {
 public:
  explicit QuestionThreadJoinScope(std::thread::id joined);
  ~QuestionThreadJoinScope();
  QuestionThreadJoinScope(const QuestionThreadJoinScope&) = delete;
  QuestionThreadJoinScope& operator=(const QuestionThreadJoinScope&) = delete;

 private:
  std::thread::id joined_;
  bool counted_;
};

template <typename Thread>
void JoinRefusingQuestions(Thread& thread) {
  if (!thread.joinable()) return;
  const QuestionThreadJoinScope scope(thread.get_id());
  thread.join();
}
