#include "servicehost/ServiceHostCommandLine.h"

#include <cctype>
#include <climits>

#include "platform/service/Account.h"
#include "platform/text/Text.h"

namespace {

bool Is(const std::string& arg, const char* sw) { return platform::text::EqualsNoCaseAscii(arg, sw); }

}  // namespace

long long ReadDecimal(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    // Past any control number already: stop growing rather than overflow.
    if (value < LLONG_MAX / 10 - 10) value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

ServiceHostCommandLine ServiceHostCommandLine::Parse(Switches switches, const std::vector<std::string>& args) {
  ServiceHostCommandLine c;
  const size_t n = args.size();
  if (n == 0) return c;
  if (switches == Switches::kServer) {
    c.form_ = Form::kNothing;
    if (Is(args[0], "-i")) {
      // The password, when given, has no use on Linux and goes no further.
      if (n >= 3) {
        c.form_ = Form::kInstallWithAccount;
        c.user_ = args[1];
        c.domain_ = args[2];
      }
    } else if (n == 1 && Is(args[0], "-u")) {
      c.form_ = Form::kUninstall;
    } else if (n == 1 && Is(args[0], "-b")) {
      c.form_ = Form::kBounce;
    }
    return c;
  }
  if (n == 1) {
    if (Is(args[0], "-i")) c.form_ = Form::kInstall;
    if (Is(args[0], "-u")) c.form_ = Form::kUninstall;
    if (Is(args[0], "-b")) c.form_ = Form::kBounce;
    return c;
  }
  if (n == 2 && Is(args[0], "-b")) {
    const long long value = ReadDecimal(args[1]);
    if (value >= 0 && value <= 127) {
      c.form_ = Form::kUserControl;
      c.control_ = static_cast<uint32_t>(value + 128);
    } else {
      c.form_ = Form::kNothing;
    }
    return c;
  }
  if (n == 2 && Is(args[0], "-k")) {
    c.form_ = Form::kStopOwn;
    return c;
  }
  if (Is(args[0], "-r")) {
    c.form_ = Form::kStartService;
    c.service_ = args[1];
    c.startArgs_.assign(args.begin() + 2, args.end());
  }
  return c;
}

void ExecuteHostCommand(const ServiceHostProgram& program, const ServiceHostCommandLine& command,
                        const std::string& ownPath, platform::service::ServiceManager& manager) {
  using Form = ServiceHostCommandLine::Form;
  platform::service::ServiceConfig config;
  config.name = program.serviceName;
  config.displayName = program.displayName;
  config.description = program.description;
  config.programPath = ownPath;
  config.startType = program.startType;
  const bool server = program.switches == ServiceHostCommandLine::Switches::kServer;
  switch (command.form()) {
    case Form::kInstall:
      manager.Install(config);
      return;
    case Form::kInstallWithAccount: {
      std::string account;
      if (!platform::service::ResolveAccount(command.user(), command.domain(), account)) return;
      config.account = account;
      manager.Install(config);
      return;
    }
    case Form::kUninstall:
      if (server) manager.Stop(program.serviceName);
      manager.Uninstall(program.serviceName);
      return;
    case Form::kBounce:
      manager.Stop(program.serviceName);
      manager.Start(program.serviceName);
      return;
    case Form::kUserControl:
      manager.SendControl(program.serviceName, command.control());
      return;
    case Form::kStopOwn:
      manager.Stop(program.serviceName);
      return;
    case Form::kStartService:
      manager.Start(command.service(), command.startArgs());
      return;
    case Form::kRunService:
    case Form::kNothing:
      return;
  }
}
