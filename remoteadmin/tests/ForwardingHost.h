/*
 * Puts a layer between a caller and a host without changing what either of them sees. Arguments
 * and output parameters go straight to the wrapped object, and its answer comes straight back. A
 * test derives from the class, replaces the call it is interested in, looks at files or records
 * something there, and then calls the base method so that the real work still happens.
 */
#pragma once
// An IRemoteHost that hands every call to another one; tests override the
// calls they want to watch (to see in which order a caller changes files).
#include <memory>
#include <string>
#include <vector>

#include "remoteadmin/RemoteHost.h"

namespace remoteadmintest {

// With the whole interface implemented here, a test class needs to write no more than the call it
// watches. The override keywords make the build fail when a signature in IRemoteHost changes.
class ForwardingHost : public IRemoteHost {
 public:
  // Takes over the host, which must not be null, because the methods use it without a check.
  explicit ForwardingHost(std::unique_ptr<IRemoteHost> inner) : inner_(std::move(inner)) {}

  // The reference comes from the wrapped host, so do not keep it beyond the life of this object.
  const std::string& HostName() const override { return inner_->HostName(); }
  bool IsLocal() const override { return inner_->IsLocal(); }
  std::string SystemRootPath() const override { return inner_->SystemRootPath(); }
  std::string ProgramFolderPath() const override { return inner_->ProgramFolderPath(); }
  bool Ping() override { return inner_->Ping(); }
  platform::Result Connect(const std::string& user, const std::string& password) override {
    return inner_->Connect(user, password);
  }
  void CancelConnections() override { inner_->CancelConnections(); }
  bool ServiceExists(const std::string& service) override { return inner_->ServiceExists(service); }
  platform::Result QueryServiceState(const std::string& service, platform::service::ServiceState& state) override {
    return inner_->QueryServiceState(service, state);
  }
  platform::Result StartService(const std::string& service) override { return inner_->StartService(service); }
  platform::Result StopService(const std::string& service, platform::service::ServiceState& state) override {
    return inner_->StopService(service, state);
  }
  platform::Result CreateService(const platform::service::ServiceConfig& config) override {
    return inner_->CreateService(config);
  }
  platform::Result DeleteService(const std::string& service) override { return inner_->DeleteService(service); }
  platform::Result QueryServiceConfig(const std::string& service, platform::service::ServiceConfig& config) override {
    return inner_->QueryServiceConfig(service, config);
  }
  platform::Result ChangeServiceConfig(const platform::service::ServiceConfig& config) override {
    return inner_->ChangeServiceConfig(config);
  }
  platform::Result QueryWorkgroup(std::string& workgroup) override { return inner_->QueryWorkgroup(workgroup); }
  platform::Result EnumUsers(std::vector<std::string>& users) override { return inner_->EnumUsers(users); }
  platform::Result EnumDisks(std::vector<std::string>& mountPoints) override { return inner_->EnumDisks(mountPoints); }
  platform::Result EnumShares(std::vector<HostShare>& shares) override { return inner_->EnumShares(shares); }
  platform::Result ListFolder(const std::string& path, std::vector<AgentFolderEntry>& entries) override {
    return inner_->ListFolder(path, entries);
  }
  platform::Result MakeFolder(const std::string& path) override { return inner_->MakeFolder(path); }
  std::optional<int32_t> ReadAgentInt32(const std::string& file) override { return inner_->ReadAgentInt32(file); }
  // Sees calls made through the wrapper. When the wrapped host calls one of its own methods, that
  // call does not come back here.
  platform::Result WriteAgentInt32(const std::string& file, int32_t value) override {
    return inner_->WriteAgentInt32(file, value);
  }
  platform::Result ReadAgentFile(const std::string& file, std::string& bytes) override {
    return inner_->ReadAgentFile(file, bytes);
  }
  platform::Result WriteAgentFile(const std::string& file, std::string_view bytes, unsigned newFileMode) override {
    return inner_->WriteAgentFile(file, bytes, newFileMode);
  }
  bool AgentPathExists(const std::string& path) override { return inner_->AgentPathExists(path); }
  platform::Result DeleteAgentFile(const std::string& file) override { return inner_->DeleteAgentFile(file); }
  platform::Result MakeAgentFolder(const std::string& folder) override { return inner_->MakeAgentFolder(folder); }
  platform::Result RemoveAgentFolder(const std::string& folder) override { return inner_->RemoveAgentFolder(folder); }
  platform::Result ListAgentFolder(const std::string& folder, std::vector<AgentFolderEntry>& entries) override {
    return inner_->ListAgentFolder(folder, entries);
  }
  // Edits made in the callback go to the wrapped host's CIniFile and do not pass through
  // WriteAgentFile above, so a test that watches ini changes has to override this method.
  platform::Result UseAgentIni(const std::string& file, bool readOnly, unsigned createMode,
                               const std::function<void(CIniFile&)>& use) override {
    return inner_->UseAgentIni(file, readOnly, createMode, use);
  }

 protected:
  // Lets a subclass reach the wrapped host directly, past its own overrides. Ownership stays here.
  IRemoteHost& inner() { return *inner_; }

 private:
  // The wrapped host is destroyed together with the wrapper.
  std::unique_ptr<IRemoteHost> inner_;
};

}  // namespace remoteadmintest
