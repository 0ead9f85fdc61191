#pragma once
// The changing part of the agent's FPolicy connection: written by the FPolicy
// thread as it registers, read by the probe thread and the screen workers.
// The binding is shared: a worker that took it keeps it usable while a new
// registration replaces it.
//
// The callback endpoint serves before the register call is made, so the
// filer may send screens before the call returns; their completions wait for
// the registration's outcome (AwaitBinding) rather than find no binding.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "agent/FpolicyParameters.h"
#include "platform/fpolicy/Binding.h"

class CFpolicyConnection {
 public:
  explicit CFpolicyConnection(FpolicyParameters parameters) : parameters_(std::move(parameters)) {}

  const FpolicyParameters& Parameters() const { return parameters_; }

  // Counts the attempt before it is made; the first is 1.
  int32_t NextRegistrationId() { return ++registrationId_; }
  int32_t RegistrationId() const { return registrationId_.load(); }

  int32_t FilerHandle() const { return filerHandle_.load(); }
  void SetFilerHandle(int32_t handle) { filerHandle_ = handle; }

  bool Registered() const { return registered_.load(); }
  void SetRegistered(bool registered) { registered_ = registered; }

  std::shared_ptr<platform::fpolicy::Binding> GetBinding() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return binding_;
  }
  void SetBinding(std::shared_ptr<platform::fpolicy::Binding> binding) {
    std::lock_guard<std::mutex> lock(mutex_);
    binding_ = std::move(binding);
  }

  // A register call is about to be made; EndRegistration must follow.
  void BeginRegistration() {
    std::lock_guard<std::mutex> lock(mutex_);
    registering_ = true;
  }
  // Its outcome: the binding to use from now on (none when it failed); the
  // filer handle is set before.
  void EndRegistration(std::shared_ptr<platform::fpolicy::Binding> binding) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      binding_ = std::move(binding);
      registering_ = false;
    }
    settled_.notify_all();
  }
  // The binding once no register call is in progress.
  std::shared_ptr<platform::fpolicy::Binding> AwaitBinding() const {
    std::unique_lock<std::mutex> lock(mutex_);
    settled_.wait(lock, [this] { return !registering_; });
    return binding_;
  }

 private:
  const FpolicyParameters parameters_;
  std::atomic<int32_t> registrationId_{0};
  std::atomic<int32_t> filerHandle_{0};
  std::atomic<bool> registered_{false};
  mutable std::mutex mutex_;
  mutable std::condition_variable settled_;
  bool registering_ = false;
  std::shared_ptr<platform::fpolicy::Binding> binding_;
};
