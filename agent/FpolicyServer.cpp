/*
 * Keeps the agent registered with the filer and serves its callbacks until a stop or the filer's
 * shutdown. FpolicyServerMain prepares the settings and the connection objects, then alternates
 * between registering and waiting for the callback server to stop listening. The probe thread
 * never registers by itself: it stops the listening, which wakes the main loop to do so. The two
 * ending flags are shared under one mutex, and setting either cuts the timed waits short. Each
 * return from FpolicyServerMain goes through Finish, which joins the probe thread and drains the
 * accepted work.
 */
#include "agent/FpolicyServer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "agent/AgentLog.h"
#include "agent/FilerServices.h"
#include "agent/FpolicyCallbacks.h"
#include "agent/FpolicyLog.h"
#include "agent/ScreenLookups.h"
#include "agent/SystemErrorText.h"
#include "common/IniFile.h"
#include "platform/fpolicy/Endpoint.h"
#include "platform/fpolicy/FpolicyMessages.h"
#include "platform/fpolicy/Interfaces.h"
#include "platform/fpolicy/StatusCodes.h"
#include "platform/net/HostInfo.h"
#include "platform/paths/Paths.h"
#include "platform/text/FileIo.h"

extern char** environ;

namespace fp = platform::fpolicy;

namespace {

// The first section's value of a key; false when the file cannot be loaded.
bool ReadFirstSectionKeys(const std::string& programFolder, const std::vector<std::string>& keys,
                          std::vector<std::string>* values) {
  CIniFile ini(platform::paths::Join(programFolder, kFilerAgentInfoFileName), /*readOnly=*/true);
  if (!ini.IsOpen()) return false;
  std::vector<CIniFile::CIniSection*> sections;
  ini.GetSectionList(sections);
  // One entry per key even when the file has no section, so callers may index the values whenever
  // this returns true.
  values->assign(keys.size(), std::string());
  if (sections.empty()) return true;
  for (size_t i = 0; i < keys.size(); ++i) (*values)[i] = sections.front()->GetKeyValue(keys[i]);
  return true;
}

// Runs a program with its own path as the only argument and waits for it.
void RunAndWait(const std::string& program) {
  // A program that is missing or not executable is skipped without a log entry, as is a failed
  // start below.
  if (::access(program.c_str(), X_OK) != 0) return;
  std::vector<char*> argv{const_cast<char*>(program.c_str()), nullptr};
  pid_t pid = -1;
  if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return;
  int status = 0;
  // A signal can interrupt the wait, which is then taken up again. The program's exit status is
  // not passed on.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// Addresses that mean "listen everywhere". The filer could not call back to one, so
// RegisterWithFiler announces another in its place.
bool IsAnyAddress(const std::string& address) {
  return address.empty() || address == "0.0.0.0" || address == "::";
}

}  // namespace

// On failure both outputs keep what they held.
bool ReadPolicyOperationState(const std::string& programFolder, std::string* operation, std::string* result) {
  std::vector<std::string> values;
  if (!ReadFirstSectionKeys(programFolder, {"{POLICYOPERATION} ", "{RESUST} "}, &values)) return false;
  *operation = values[0];
  *result = values[1];
  return true;
}

uint16_t ReadFpolicyPort(const std::string& programFolder) {
  std::vector<std::string> values;
  if (!ReadFirstSectionKeys(programFolder, {kFpolicyPortKey}, &values)) return fp::kDefaultFilerPort;
  const std::string& text = values[0];
  unsigned port = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
  // The whole text must be a number from 1 to 65535. "0", "70000", "80x" and an empty text all
  // give the default port.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || port == 0 || port > 65535) {
    return fp::kDefaultFilerPort;
  }
  return static_cast<uint16_t>(port);
}

CFpolicyServer::CFpolicyServer(FpolicyServerContext context)
    : context_(std::move(context)),
      rpc_(fp::RpcServer::Options{kMaxConcurrentCalls, 64, context_.timings.callbackIo}),
      pool_(kScreenWorkers, kScreenQueueLimit),
      completions_(kScreenCompleters, kScreenDelayQueueLimit) {
  rpc_.SetLog([](const std::string& line) { LogFpolicy("%s\n", line.c_str()); });
}

// FpolicyServerMain must have returned by now, since it uses the members on its own thread. The
// pool is shut down before the completions because its workers still put requests into the
// completions' queue.
CFpolicyServer::~CFpolicyServer() {
  RequestStop();
  if (probeThread_.joinable()) probeThread_.join();
  rpc_.Shutdown();
  pool_.Shutdown();
  completions_.Shutdown();
}

void CFpolicyServer::RequestStop() {
  {
    // The flag changes under the lock that Wait holds while testing it, so a thread about to sleep
    // cannot miss the wake-up.
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  // Shutting the server down (not only stopping the listening) also ends a
  // Listen that begins after this.
  rpc_.Shutdown();
}

bool CFpolicyServer::Ending() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stop_ || filerShutdown_;
}

// True means the full period passed. The flags are tested before sleeping, so once an ending has
// come every later call returns false at once.
bool CFpolicyServer::Wait(std::chrono::milliseconds period) {
  std::unique_lock<std::mutex> lock(mutex_);
  return !changed_.wait_for(lock, period, [this] { return stop_ || filerShutdown_; });
}

void CFpolicyServer::SendStatus(const std::string& text) {
  if (context_.sendFilerStatus) context_.sendFilerStatus(text);
}

// Common exit of FpolicyServerMain. Setting the stop flag ends the probe thread's Wait, without
// which the join would hang. The probe thread is joined first because it may still be calling into
// the callback server. On the early exits it was never started and the join is skipped.
int CFpolicyServer::Finish(int code) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  if (probeThread_.joinable()) probeThread_.join();
  rpc_.Shutdown();
  // Every accepted request reaches the view before the agent goes on: the
  // workers hand their requests to the completions' queue, which is drained
  // after them.
  pool_.Drain();
  completions_.Drain();
  return code;
}

int CFpolicyServer::FpolicyServerMain() {
  const std::string& folder = context_.programFolder;
  // Set before anything is logged, so that the first entries already land in the program folder.
  SetFpolicyLogFolder(folder);
  if (context_.filer == nullptr) return Finish(kGaveUp);  // nothing to reach the filer with

  std::string operation;
  std::string result;
  // The coordinator runs when an operation is named and its result is still empty or "0"; any
  // other result skips it. RunAndWait blocks, so the settings further down are read after the
  // coordinator has ended.
  if (ReadPolicyOperationState(folder, &operation, &result) && !operation.empty() &&
      (result.empty() || result == "0")) {
    RunAndWait(platform::paths::Join(folder, kFilerCoordinatorProgram));
  }
  if (!Wait(context_.timings.coordinatorSettle)) return Finish(kStopped);
  // Made 0644 whatever the umask: the filer folder's programs run as root.
  platform::text::UniqueFd(
      platform::text::OpenWithMode(platform::paths::Join(folder, kTestAccessFileName), O_WRONLY | O_CREAT | O_TRUNC, 0644));

  FilerTexts texts;
  if (!ReadFilerSettings(folder, settings_, texts)) {
    LogFpolicy("fileReader Failed : Input File Not Read Successfully\n");
    return Finish(kGaveUp);
  }
  if (context_.publishSettings) context_.publishSettings(settings_, texts);
  if (settings_.resultFlag == 0) {
    LogFpolicy("Policy Not Create Successfully Please check Application_log File.\n");
    return Finish(kGaveUp);
  }
  FpolicyParameters parameters;
  const int prepared = PrepareFpolicyParameters(settings_, &parameters);
  if (prepared == -4) {
    // An operation the agent was told to screen and does not know: ending
    // is better than auditing less than configured.
    std::fflush(nullptr);
    // _Exit runs no destructors and no exit handlers, so the running threads are not waited for;
    // that is why the streams are flushed first. A parent process sees status 252, the low byte of
    // -4.
    std::_Exit(-4);
  }
  if (prepared != 0) return Finish(kGaveUp);

  // The address from the filer texts is preferred and the filer name is the fallback.
  // RegisterWithFiler builds its bindings from this host and port.
  filerHost_ = texts.address.empty() ? settings_.filerName : texts.address;
  filerPort_ = ReadFpolicyPort(folder);
  const fp::BindingTimeouts timeouts{context_.timings.connect, context_.timings.call};
  context_.filer->Connect(filerHost_, filerPort_, timeouts);
  // Must exist before RegisterWithFiler and the probe thread run, as both use it without a null
  // check.
  connection_ = std::make_unique<CFpolicyConnection>(parameters);
  lookups_ = std::make_unique<CScreenLookups>(*context_.filer, *context_.filer, context_.timings.nameCacheLife,
                                              context_.timings.clockOffsetLife);
  // The callbacks get plain pointers to members of this object. They stay valid because the
  // destructor ends the server, the pool and the completions before any member is destroyed.
  CFpolicyCallbacks::Services services;
  services.connection = connection_.get();
  services.lookups = lookups_.get();
  services.objects = context_.filer;
  services.namedSecurity = &context_.filer->NamedSecurity();
  services.pool = &pool_;
  services.screenDelay = context_.timings.screenDelay;
  services.completions = &completions_;
  services.handOver = context_.handOver;
  services.journal = context_.journal;
  services.onFilerShutdown = [this] { OnFilerShutdown(); };
  callbacks_ = std::make_unique<CFpolicyCallbacks>(std::move(services));
  // Made once per run: the callback interface is registered with this key, and every registration
  // request sends the same one to the filer.
  callbackKey_ = fp::RandomKey();

  const std::string& unc = connection_->Parameters().filerUncName;
  int registered = RegisterWithFiler(unc);
  // Started after the first attempt and kept for the whole run. Later registrations go on beside
  // it, so it fetches the binding anew for each probe.
  probeThread_ = std::thread([this] { ProbeFilerThread(); });

  // Each pass first gets a registration, retrying as long as needed, then serves until the
  // listening stops. Unless the agent is ending, the pass leaves a non-zero value behind, which
  // sends the next one back into the retries.
  for (;;) {
    while (registered != 0) {
      if (!Wait(context_.timings.registerRetryPeriod)) break;
      LogFpolicy("Retrying registration with filer...\n");
      std::string error;
      // A failed share connection is reported but does not prevent the registration attempt that
      // follows.
      if (!ConnectFilerShare(unc, settings_.userName, settings_.password, &error)) {
        SendStatus("Couldn't open Share." + error);
        WriteAgentLog("Couldn't open Share." + error);
      }
      // Connecting the share includes waits of its own, so an ending may have come meanwhile;
      // without this test the agent would register once more while ending.
      if (Ending()) break;
      registered = RegisterWithFiler(unc);
    }
    // Only an ending that came before a registration succeeded skips the
    // report: a shutdown the filer sends right after registering has already
    // stopped the listening, so the wait below returns at once.
    if (registered != 0) break;

    SendStatus("Connected");
    LogFpolicy("Listening for fpolicy requests from filer %s.\n", unc.substr(2).c_str());
    // Blocks while the callback server listens. Three events end it: the probe thread's third
    // failure, the filer's shutdown message and RequestStop. Ending tells the last two from the
    // first.
    const uint32_t listened = rpc_.WaitListening();
    if (Ending()) break;
    if (listened != 0) LogFpolicy("Error %d (server listen)\n", static_cast<int>(listened));
    registered = -1;  // the probes failed: register again
  }

  bool shutdown = false;
  {
    // The filer's shutdown takes precedence: when a stop was requested as well, the result is
    // still kFilerShutdown.
    std::lock_guard<std::mutex> lock(mutex_);
    shutdown = filerShutdown_;
  }
  if (shutdown) {
    const uint32_t unregistered = rpc_.UnregisterInterface(fp::CallbackInterface());
    if (unregistered != 0) LogFpolicy("Error %d on I/F unregister call\n", static_cast<int>(unregistered));
    return Finish(kFilerShutdown);
  }
  return Finish(kStopped);
}

void CFpolicyServer::OnFilerShutdown() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set before the listening stops. Otherwise the main loop could wake, find no ending and
    // register again with a filer that is going down.
    filerShutdown_ = true;
  }
  changed_.notify_all();
  // This is reached through the callback services, so it only signals: joining and draining are
  // left to the thread of FpolicyServerMain.
  const uint32_t stopped = rpc_.StopListening();
  if (stopped != 0) LogFpolicy("Error %d on stop server listening call\n", static_cast<int>(stopped));
}

// One registration attempt. The callback endpoint is set up the first time and kept; the binding
// and the request are new for every attempt. From BeginRegistration on, each way out must call
// EndRegistration exactly once, with the binding on success and null on failure, because
// completions wait for that outcome.
int CFpolicyServer::RegisterWithFiler(const std::string& filerUncName) {
  const FpolicyParameters& params = connection_->Parameters();

  std::string computer = platform::net::ShortHostName();
  if (computer.empty()) {
    LogFpolicy("Couldn't get this computer's name, exiting...\n");
    return 1;
  }
  const char* domainEnv = std::getenv("USERDOMAIN");
  std::string domain = domainEnv ? domainEnv : "";
  if (domain.size() > 256) domain.resize(256);
  const std::string identity = "\\\\" + computer + "\\" + domain +
                               (settings_.asyncFlag == 1 ? "\\size_and_owner=true,version2=true"
                                                         : "\\async=true,size_and_owner=true,version2=true");

  // The flag is set once both the endpoint and the interface are in place. If either step fails,
  // the next attempt runs both again.
  if (!endpointRegistered_) {
    if (filerUncName.empty()) {
      LogFpolicy("Internal program error");
      return 1;
    }
    // Port 0 leaves the choice of a free port to the system; rpc_.Port() supplies the actual
    // number for the announced address.
    uint32_t status = rpc_.UseEndpoint(context_.callbackBindAddress, 0);
    if (status != 0) {
      LogFpolicy("Error %d in RpcServerUseProtseqEp()\n", static_cast<int>(status));
      WriteAgentLog(rpc_.LastError());
      return static_cast<int>(status);
    }
    status = rpc_.RegisterInterface(
        fp::CallbackInterface(),
        [this](const fp::RpcServer::CallInfo& info, const fp::FieldList& in) { return callbacks_->Dispatch(info, in); },
        callbackKey_);
    if (status != 0) {
      LogFpolicy("Error %d in RpcServerRegisterIf()\n", static_cast<int>(status));
      return static_cast<int>(status);
    }
    endpointRegistered_ = true;
  }

  if (filerHost_.empty()) {
    LogFpolicy("Error %d in RpcStringBindingCompose()\n", static_cast<int>(fp::Status::kInvalidNetAddr));
    return static_cast<int>(fp::Status::kInvalidNetAddr);
  }
  // Kept local until the filer has accepted, so other threads do not get a binding from an attempt
  // that failed.
  auto binding = std::make_shared<fp::Binding>(filerHost_, filerPort_, fp::FilerInterface(params.version2 ? 2 : 1),
                                               std::nullopt,
                                               fp::BindingTimeouts{context_.timings.connect, context_.timings.call});

  fp::RegisterRequest request;
  request.registrationId = connection_->NextRegistrationId();
  request.one = 1;
  request.operationMask = static_cast<int32_t>(params.operationMask);
  request.zero = 0;
  request.policyName = params.policyName;
  request.serverIdentity = identity;
  // A specific bind address is announced as it is. For a wildcard, the local address that faces
  // the filer is used, and loopback when none is found.
  const std::string announced = IsAnyAddress(context_.callbackBindAddress) ? fp::LocalAddressToward(filerHost_)
                                                                           : context_.callbackBindAddress;
  request.callbackAddress = fp::FormatHostPort(announced.empty() ? "127.0.0.1" : announced, rpc_.Port());
  request.callbackKey = callbackKey_;
  if (params.version2) {
    std::printf("\nUsing the pipe name %s\n", params.callbackPipeName.c_str());
    std::fflush(stdout);
    request.callbackPipeName = params.callbackPipeName;
  }
  // Serving before the filer learns where: it may send requests at once,
  // and their completions wait for this call's outcome.
  connection_->BeginRegistration();
  rpc_.StartListening();
  fp::CallResult call = binding->Call(fp::FilerOp::kRegister, fp::EncodeRegister(request, params.version2));
  int32_t returned = 0;
  int32_t handle = 0;
  // A reply that cannot be decoded is turned into a fault, so it takes the same path as a failed
  // call and is not mistaken for success.
  if (!call.fault && !fp::DecodeRegisterReply(call.out, params.version2, &returned, &handle)) {
    call = fp::CallResult::Faulted(fp::Status::kBadStubData);
  }

  const char* unc = filerUncName.c_str();
  uint32_t result = 0;
  if (!call.fault) {
    result = static_cast<uint32_t>(returned);
    if (result == 0) {
      // Stored before the binding is handed over. The probe fetches the binding first and the
      // handle second, so once it has the new binding it also finds the new handle.
      if (params.version2) connection_->SetFilerHandle(handle);
      connection_->EndRegistration(std::move(binding));
      connection_->SetRegistered(true);
      return 0;
    }
    if (result == fp::Status::kInvalidBinding) {
      LogFpolicy("Invalid binding handle reported while trying to register ");
      LogFpolicy("with filer %s\n", unc);
    } else if (result == fp::Status::kServerUnavailable) {
      LogFpolicy("RPC server unavailable while trying to register ");
      LogFpolicy("with filer %s\n", unc);
    } else {
      LogFpolicy("Error 0x%X reported while trying\n", result);
      LogFpolicy("\tto register with filer %s\n", unc);
    }
    // Cleared here, where the filer itself answered with an error. The fault branch leaves the
    // flag alone, because the duplicate name test further down needs to know of an earlier
    // registration.
    connection_->SetRegistered(false);
  } else {
    result = call.code;
    LogFpolicy("Error 0x%X reported while trying\n", result);
    switch (result) {
      case fp::Status::kInvalidBinding:
        LogFpolicy("Invalid binding handle exception reported while trying to register ");
        LogFpolicy("with filer %s\n", unc);
        break;
      case fp::Status::kAccessDenied:
        LogFpolicy("Access denied while trying to register ");
        LogFpolicy("with filer %s\n", unc);
        break;
      case fp::Status::kNotEnoughMemory:
        LogFpolicy("Internal filer error (out of memory) while trying to register ");
        LogFpolicy("with filer %s\n", unc);
        break;
      case fp::Status::kInvalidParameterNt:
        LogFpolicy("Invalid parameter while trying to register ");
        LogFpolicy("with filer %s\n", unc);
        break;
      case fp::Status::kDuplicateNameNt:
        LogFpolicy("An fpolicy server with the same name is already registered ");
        LogFpolicy("on filer %s\n", unc);
        break;
      default:
        LogFpolicy("Exception 0x%X reported while trying ", result);
        LogFpolicy("to register with filer %s\n", unc);
        break;
    }
  }
  // A name the filer holds from this process's earlier registration is let
  // go, so that the next attempt can take it.
  if (result == fp::Status::kDuplicateNameNt && connection_->Registered()) NotifyFilerShutdown();
  // Releases the completions held back since BeginRegistration, this time without a binding. It
  // comes after the shutdown notice, which asks the connection for its binding.
  connection_->EndRegistration(nullptr);
  // Undoes the StartListening made before the call, so a failed attempt does not go on serving;
  // the next one starts it again.
  rpc_.StopListening();
  return static_cast<int>(result);
}

// Returns the fault code when the call fails, otherwise the filer's own answer. A non-zero answer
// is logged as a warning only. The handle is sent for version 2 and left out for version 1, and a
// missing binding is treated like a failed call.
int CFpolicyServer::NotifyFilerShutdown() {
  const FpolicyParameters& params = connection_->Parameters();
  std::shared_ptr<fp::Binding> binding = connection_->GetBinding();
  std::optional<int32_t> handle;
  if (params.version2) handle = connection_->FilerHandle();
  fp::CallResult r = binding ? binding->Call(fp::FilerOp::kShutdownNotice, fp::EncodeHandle(handle))
                             : fp::CallResult::Faulted(fp::Status::kInvalidBinding);
  int32_t returned = 0;
  if (!r.fault && !fp::DecodeResult(r.out, &returned)) r = fp::CallResult::Faulted(fp::Status::kBadStubData);
  if (r.fault) {
    LogFpolicy("Exception 0x%X reported while trying ", r.code);
    LogFpolicy("  to notify filer of my shutdown.\n");
    return static_cast<int>(r.code);
  }
  if (returned != 0) LogFpolicy("Warning: Filer returned %d to shutdown notification.\n", returned);
  return returned;
}

// Old connections are dropped first, then the share is connected with the given credentials. Only
// a credential conflict is worth a second round of cancelling and connecting. The error text is
// written only when false is returned.
bool CFpolicyServer::ConnectFilerShare(const std::string& filerUncName, const std::string& userName,
                                       const std::string& password, std::string* error) {
  CFilerServices& filer = *context_.filer;
  // Cancels up to three times. The second try follows a failed first one, and the third follows a
  // pause unless the second reported that nothing was connected. The pauses end early when the
  // agent is ending.
  auto cancel = [&] {
    const std::string ipc = filerUncName + "\\IPC$";
    if (filer.CancelConnection(ipc) != 0) {
      const uint32_t again = filer.CancelConnection(ipc);
      if (again != fp::Status::kNotConnected) {
        Wait(context_.timings.shareCancelRetry);
        filer.CancelConnection(ipc);
      }
    }
    Wait(context_.timings.shareCancelSettle);
  };
  cancel();
  uint32_t answer = filer.AddConnection(filerUncName, userName, password);
  if (answer == fp::Status::kSessionCredentialConflict) {
    cancel();
    answer = filer.AddConnection(filerUncName, userName, password);
  }
  // A conflict that survives the second round counts as connected: a session to the filer exists,
  // although under other credentials.
  if (answer == 0 || answer == fp::Status::kSessionCredentialConflict) return true;
  *error = FormatSystemErrorText(answer);
  return false;
}

void CFpolicyServer::ProbeFilerThread() {
  int failures = 0;
  // The wait comes first, so the first probe is sent one full period after the thread starts, and
  // an ending leaves the loop at once.
  while (Wait(context_.timings.probePeriod)) {
    const FpolicyParameters& params = connection_->Parameters();
    // The shared pointer keeps this binding alive through the call even if a new registration
    // replaces it meanwhile.
    std::shared_ptr<fp::Binding> binding = connection_->GetBinding();
    std::optional<int32_t> handle;
    if (params.version2) handle = connection_->FilerHandle();
    fp::CallResult r = binding ? binding->Call(fp::FilerOp::kProbe, fp::EncodeHandle(handle))
                               : fp::CallResult::Faulted(fp::Status::kInvalidBinding);
    int32_t returned = 0;
    if (!r.fault && !fp::DecodeResult(r.out, &returned)) r = fp::CallResult::Faulted(fp::Status::kBadStubData);
    bool failed = false;
    // An error the filer returns goes to the central server and the agent log, a failed call to
    // the agent log alone. Both count as failures.
    if (!r.fault && returned != 0) {
      const std::string text = FormatSystemErrorText(static_cast<uint32_t>(returned));
      SendStatus("Connetion error : " + text);
      WriteAgentLog("Filer returned an error .  Retrying... : " + text);
      failed = true;
    } else if (r.fault && r.code != 0) {
      WriteAgentLog("Connection probe failed with exception  Retrying... : " + FormatSystemErrorText(r.code));
      failed = true;
    }
    // Failures are counted until the third, successes in between or not.
    if (failed && ++failures > 2) {
      // Fail, success, fail, fail counts 1, 1, 2, 3 and acts on the last. Starting from zero again
      // gives the new registration three failures of its own.
      failures = 0;
      // Makes WaitListening return in FpolicyServerMain, which then registers again.
      rpc_.StopListening();
    }
  }
}
