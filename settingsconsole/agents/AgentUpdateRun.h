#pragma once
// The "Update Agent" wizard without widgets: which ticked servers are
// updated, and the run that pushes fresh settings files to each of them in
// turn on a worker thread. The run reports progress, rows and its end
// through callbacks; the user thread may hold it between steps (while it
// asks whether to cancel) and cancel it.
#include <atomic>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class CSettingDBManagement;

inline constexpr const char* kUpdateAgentCaption = "Update Agent";
inline constexpr const char* kSelectFileServerToUpdate = "Please select a file server.";
inline constexpr const char* kUpdateRowPrefix = "Agent update for ";
inline constexpr const char* kUpdateSuccessful = "Successful";
inline constexpr const char* kNoLoginInformation = "Fail to retrieve login information.";
inline constexpr const char* kUnableToUpdateAgent = "Unable to update agent.";
inline constexpr const char* kAgentUpdatedAction = "Agent updated";

// Appends a ticked row unless the same name (any case) is collected already
// with an equal domain (any case) at that position.
void AppendUpdateServer(std::vector<std::string>& names, std::vector<std::string>& domains, const std::string& name,
                        const std::string& domain);

// "%b %d %Y %I:%M %p" of a local time, in English month names.
std::string FormatLastUpdate(const std::tm& local);

// A status text shown on one line: carriage returns and line feeds removed.
std::string OneLineStatus(const std::string& text);

// Where the worker may be held: Pass() blocks while the gate is held.
class CWorkerGate {
 public:
  void Hold();
  void Release();
  void Pass();

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool held_ = false;
};

class CAgentUpdateRun {
 public:
  // Pushes the settings to one server: (address in/out, server, domain,
  // logon name, password, rule-set path, error out). Unset: the console's
  // UpdateAgentSettingsOnHost.
  using Updater = std::function<bool(std::string& address, const std::string& host, const std::string& domain,
                                     const std::string& user, const std::string& password,
                                     const std::string& ruleSetPath, std::string& error)>;

  struct Callbacks {
    std::function<void(int position)> progress;
    // Server `index` is being updated (image 1, selected).
    std::function<void(int index)> rowStarted;
    // Server `index` is done: image 0 or 2 and its one-line status.
    std::function<void(int index, bool ok, const std::string& status)> rowDone;
    std::function<void()> hideProgress;
  };

  CAgentUpdateRun(CSettingDBManagement& store, std::vector<std::string> hosts, std::vector<std::string> domains);

  Updater updater;
  // Resolves a name to its address and an address to its name. Unset: the store's.
  std::function<std::string(const std::string&)> resolver;
  // Local time of a successful update. Unset: now.
  std::function<std::tm()> clock;
  // The staged Sett.ndr copied to each server. Empty: the console's staging one.
  std::string ruleSetPath;

  // One run over all servers; false when it stopped on m_bCancel.
  bool Run(const Callbacks& callbacks);

  CWorkerGate& Gate() { return gate_; }
  std::atomic<int> m_nCurrent{0};
  std::atomic<int> m_bCancel{0};
  std::atomic<int> m_bAnyUpdated{0};

 private:
  bool UpdateOne(size_t k, const std::string& trimmed, std::string& status);

  CSettingDBManagement& store_;
  std::vector<std::string> hosts_, domains_;
  CWorkerGate gate_;
};
