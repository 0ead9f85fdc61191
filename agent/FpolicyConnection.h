#pragma once
// The changing part of the agent's FPolicy connection: written by the FPolicy
// thread as it registers, read by the probe thread and the screen workers.
// The binding is shared: a worker that took it keeps it usable while a new
// registration replaces it.
#include <atomic>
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

 private:
  const FpolicyParameters parameters_;
  std::atomic<int32_t> registrationId_{0};
  std::atomic<int32_t> filerHandle_{0};
  std::atomic<bool> registered_{false};
  mutable std::mutex mutex_;
  std::shared_ptr<platform::fpolicy::Binding> binding_;
};
