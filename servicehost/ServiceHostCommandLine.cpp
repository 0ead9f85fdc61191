/*
 * Turns a host program's arguments into one form with its values, then carries that form out as
 * requests to the service manager. Parse looks at the number of arguments first and the switch
 * second, and contacts nothing. ExecuteHostCommand relies on the form to know which of the values
 * are set. The two switch sets part early in Parse: the server answers an unknown line with
 * kNothing, where the full set leaves kOther for ServiceHostMain to decide.
 */
#include "servicehost/ServiceHostCommandLine.h"

#include <cctype>
#include <climits>

#include "platform/base/HelpSwitch.h"
#include "platform/service/Account.h"
#include "platform/text/Text.h"

namespace {

bool Is(const std::string& arg, const char* sw) { return platform::text::EqualsNoCaseAscii(arg, sw); }

}  // namespace

// Text after the digits is ignored, so "12x" gives 12. A minus sign is kept, so "-5" gives -5 and
// fails the caller's range check.
long long ReadDecimal(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  // Of twenty nines the value takes eighteen and the loop skips the rest, so an overlong number
  // stays far out of range instead of wrapping into it.
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    // Past any control number already: stop growing rather than overflow.
    if (value < LLONG_MAX / 10 - 10) value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

ServiceHostCommandLine ServiceHostCommandLine::Parse(Switches switches, const std::vector<std::string>& args) {
  ServiceHostCommandLine c;
  const size_t n = args.size();
  if (n == 0) {
    c.form_ = Form::kRunService;
    return c;
  }
  // Tested ahead of the switch sets so that both know it, but only as the sole argument.
  if (n == 1 && platform::IsHelpSwitch(args[0])) {
    c.form_ = Form::kHelp;
    return c;
  }
  if (switches == Switches::kServer) {
    // Set first, so a line that matches only in part stays a bad one: "-i alice" lacks the domain,
    // and "-u now" has an argument too many.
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
  // An unknown single argument changes nothing here and keeps the default kOther.
  if (n == 1) {
    if (Is(args[0], "-i")) c.form_ = Form::kInstall;
    if (Is(args[0], "-u")) c.form_ = Form::kUninstall;
    if (Is(args[0], "-b")) c.form_ = Form::kBounce;
    return c;
  }
  if (n == 2 && Is(args[0], "-b")) {
    const long long value = ReadDecimal(args[1]);
    // 0 gives control 128 and 127 gives 255, the two ends of the user control range.
    if (value >= 0 && value <= 127) {
      c.form_ = Form::kUserControl;
      c.control_ = static_cast<uint32_t>(value + 128);
    } else {
      // Not kOther: "-b 128" is a bad command line even when the service manager started the
      // process.
      c.form_ = Form::kNothing;
    }
    return c;
  }
  // The second argument must be there but is not looked at; "-k" alone has already left as kOther.
  if (n == 2 && Is(args[0], "-k")) {
    c.form_ = Form::kStopOwn;
    return c;
  }
  // A lone "-r" was dealt with above, so args[1] exists. "-r Svc a b" gives the start arguments a
  // and b, and "-r Svc" gives none.
  if (n >= 2 && Is(args[0], "-r")) {
    c.form_ = Form::kStartService;
    c.service_ = args[1];
    c.startArgs_.assign(args.begin() + 2, args.end());
  }
  return c;
}

platform::Result ExecuteHostCommand(const ServiceHostProgram& program, const ServiceHostCommandLine& command,
                                    const std::string& ownPath, platform::service::ServiceManager& manager) {
  using Form = ServiceHostCommandLine::Form;
  // Filled in for every form, but only the two installs use it.
  platform::service::ServiceConfig config;
  config.name = program.serviceName;
  config.displayName = program.displayName;
  config.description = program.description;
  config.programPath = ownPath;
  config.startType = program.startType;
  const bool server = program.switches == ServiceHostCommandLine::Switches::kServer;
  switch (command.form()) {
    case Form::kInstall:
      return manager.Install(config);
    case Form::kInstallWithAccount: {
      std::string account;
      // Resolved before the manager is asked for anything, so an unknown account fails with no
      // service installed.
      if (!platform::service::ResolveAccount(command.user(), command.domain(), account)) {
        return platform::Result::Fail("unknown account " + command.domain() + "\\" + command.user());
      }
      config.account = account;
      return manager.Install(config);
    }
    case Form::kUninstall:
      // Stopping a service that is not running is no failure of the removal.
      if (server) manager.Stop(program.serviceName);
      return manager.Uninstall(program.serviceName);
    case Form::kBounce:
      // The result is dropped, so a service that was not running is still started, and the start
      // alone decides the outcome.
      manager.Stop(program.serviceName);
      return manager.Start(program.serviceName);
    case Form::kUserControl:
      return manager.SendControl(program.serviceName, command.control());
    case Form::kStopOwn:
      return manager.Stop(program.serviceName);
    case Form::kStartService:
      return manager.Start(command.service(), command.startArgs());
    // ServiceHostMain handles these itself before it would call here; they make no request and
    // count as success.
    case Form::kRunService:
    case Form::kOther:
    case Form::kHelp:
    case Form::kNothing:
      break;
  }
  return platform::Result::Ok();
}

// Kept by hand beside Parse: a switch added or changed there has to be changed here too.
std::string HostUsage(const std::string& programName, const ServiceHostProgram& program) {
  const bool server = program.switches == ServiceHostCommandLine::Switches::kServer;
  std::string text = "usage: " + programName + " [switch]\n";
  text += "  without a switch: runs as the service \"" + program.serviceName +
          "\" (only when its service manager starts it)\n";
  if (server) {
    text +=
        "  -i USER DOMAIN   install the service to run as that account (\".\" for a local one)\n"
        "  -u               stop and remove the service\n"
        "  -b               stop the service, then start it\n";
  } else {
    text +=
        "  -i               install the service\n"
        "  -u               remove the service\n"
        "  -b               stop the service, then start it\n"
        "  -b N             send the service the user control N + 128 (N from 0 to 127)\n"
        "  -k ANY           stop the service\n"
        "  -r SERVICE [ARG ...]  start that service with the arguments\n"
        "  any other line: runs as the service when its service manager started it, else a bad command line\n";
  }
  text +=
      "  --help           this text\n"
      "exit codes: 0 done (or the service ran and ended); 1 a bad command line or a failed request (the reason on standard error)\n";
  return text;
}
