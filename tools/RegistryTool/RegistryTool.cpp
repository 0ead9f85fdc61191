/*
 * Turns one command line into one piece of work on the registry store, its output and an exit
 * code. RunRegistryTool picks the command from the first argument and the exact number that
 * follow, then calls the store itself or goes through List or Read. Refusals by the store pass
 * through Fail and bad command lines through Usage; both write to `err` and return the exit code,
 * so `out` carries only data or requested help. Nothing is kept between calls.
 */
#include "tools/RegistryTool/RegistryTool.h"

#include <charconv>
#include <iterator>

#include "platform/registry/KeyPath.h"
#include "platform/registry/Registry.h"

namespace {

namespace reg = platform::registry;

// True only if the whole text is a number that fits 32 bits. from_chars takes no sign or leading
// blank for an unsigned type and reports overflow, so "-1" and "4294967296" fail, while "22x"
// fails because `end` stops at the x. "0x8AE" gives 2222; a bare "0x" is too short for the prefix
// test, is read as decimal and fails at the x.
bool ParseDword(const std::string& text, uint32_t& out) {
  std::string_view s(text);
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    base = 16;
  }
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out, base);
  return !s.empty() && ec == std::errc() && end == s.data() + s.size();
}

// Returns the exit code so that a caller can report and leave in one statement. `r` has to be a
// failed Result, since its error text is the message.
int Fail(std::ostream& err, const platform::Result& r) {
  err << "RegistryTool: " << r.error() << "\n";
  return kRegistryToolFailed;
}

int Usage(std::ostream& err, const std::string& why) {
  err << "RegistryTool: " << why << "\n\n" << RegistryToolUsage();
  return kRegistryToolUsage;
}

int List(const std::string& key, std::ostream& out, std::ostream& err) {
  if (!reg::KeyExists(key)) {
    // Says whether the key is missing or damaged.
    std::vector<reg::Value> none;
    // `none` is only a place for ReadValues to write to; the error it returns is what gets
    // printed.
    return Fail(err, reg::ReadValues(key, none));
  }
  // Subkeys go out before the values are read, so the exit code, not the presence of output, tells
  // whether a listing is complete.
  for (const std::string& sub : reg::ListSubkeys(key)) out << "key " << reg::EscapeText(sub) << "\n";
  // The root is the path with no parts. Its listing ends with the subkeys, without asking the
  // store for values.
  if (reg::SplitKey(key).empty()) return kRegistryToolOk;
  std::vector<reg::Value> values;
  if (const platform::Result r = reg::ReadValues(key, values); !r) return Fail(err, r);
  for (const reg::Value& v : values) {
    const std::string name = reg::EscapeText(v.name);
    switch (v.type) {
      case reg::ValueType::kString: out << "sz " << name << "=" << reg::EscapeText(v.text) << "\n"; break;
      case reg::ValueType::kDword: out << "dword " << name << "=" << v.dword << "\n"; break;
      case reg::ValueType::kMultiString: {
        out << "multi " << name << "=";
        // The separating bar is bare while a bar inside an element is escaped, so the elements can
        // be told apart: "a|b", "" and "c" come out as a\|b||c.
        for (size_t i = 0; i < v.multi.size(); ++i) out << (i > 0 ? "|" : "") << reg::EscapeText(v.multi[i]);
        out << "\n";
        break;
      }
    }
  }
  return kRegistryToolOk;
}

// Prints data as stored, without the escaping List applies, so a string holding a line break spans
// several lines. An empty element of a multi-string becomes an empty line.
int Read(const std::string& key, const std::string& name, std::ostream& out, std::ostream& err) {
  std::vector<reg::Value> values;
  if (const platform::Result r = reg::ReadValues(key, values); !r) return Fail(err, r);
  for (const reg::Value& v : values) {
    // Both sides are lowered, so "sshport" finds "SshPort"; the first match ends the search.
    if (reg::LowerAscii(v.name) != reg::LowerAscii(name)) continue;
    switch (v.type) {
      case reg::ValueType::kString: out << v.text << "\n"; break;
      case reg::ValueType::kDword: out << v.dword << "\n"; break;
      case reg::ValueType::kMultiString:
        for (const std::string& e : v.multi) out << e << "\n";
        break;
    }
    return kRegistryToolOk;
  }
  // The key could be read but has no such value. Wrapping the text in a Result gives it the same
  // prefix and exit code as the store's own errors.
  return Fail(err, platform::Result::Fail("value '" + name + "' of registry key '" + key + "' not found"));
}

}  // namespace

std::string RegistryToolUsage() {
  return "Usage: RegistryTool <command> <key> [<name> [<data>]]\n"
         "The registry store's keys and values, as the programs on this host see them.\n"
         "A key is a path such as 'SOFTWARE\\Varnel\\Meltrix\\Ontapi' (quote it for the shell);\n"
         "keys and names compare without regard to case; the name '' is the key's default value.\n"
         "\n"
         "  list <key>                    its subkeys (\"key <name>\") and values (\"<type> <name>=<data>\", line\n"
         "                                breaks, '\\', '=' and '|' written as \\n, \\\\, \\= and \\|); '' is the root\n"
         "  read <key> <name>             the value's data and a line end (a multi-string: one line each)\n"
         "  set <key> <name> <text>       writes a string value, creating the key and its parents\n"
         "  set --dword <key> <name> <n>  writes a DWORD value (decimal, or hexadecimal after 0x)\n"
         "  set --stdin <key> <name>      writes a string value read from standard input (one final line\n"
         "                                end dropped); use it for passwords, which a command line shows\n"
         "                                to every local user\n"
         "  delete <key> <name>           deletes the value\n"
         "  delete-key <key>              deletes the key with all its subkeys\n"
         "  --help                        this text\n"
         "\n"
         "Exit code: 0 done, 1 the store refused (missing, damaged, not allowed; why is on standard\n"
         "error), 2 a bad command line. Run it as the account the programs run as: the store is that\n"
         "account's own (folder 0700, files 0600).\n";
}

int RunRegistryTool(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
  // Help is looked for in every position before any command is considered, so "list --help"
  // changes nothing and exits with 0. It also means that a value text of exactly "-h" or "--help"
  // can only be set through --stdin.
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      out << RegistryToolUsage();
      return kRegistryToolOk;
    }
  }
  if (args.empty()) return Usage(err, "no command given");
  const std::string& command = args[0];
  std::vector<std::string> rest(args.begin() + 1, args.end());

  // Each command also needs its exact argument count; a mismatch falls through to the usage error
  // at the end.
  if (command == "list" && rest.size() == 1) return List(rest[0], out, err);
  if (command == "read" && rest.size() == 2) return Read(rest[0], rest[1], out, err);
  if (command == "delete" && rest.size() == 2) {
    if (const platform::Result r = reg::DeleteValue(rest[0], rest[1]); !r) return Fail(err, r);
    return kRegistryToolOk;
  }
  if (command == "delete-key" && rest.size() == 1) {
    if (const platform::Result r = reg::DeleteKey(rest[0]); !r) return Fail(err, r);
    return kRegistryToolOk;
  }
  if (command == "set") {
    platform::Result r;
    if (rest.size() == 4 && rest[0] == "--dword") {
      uint32_t n = 0;
      // The number is checked before the store is called, so a bad one leaves the value as it was.
      if (!ParseDword(rest[3], n)) return Usage(err, "'" + rest[3] + "' is no DWORD (0 to 4294967295)");
      r = reg::WriteDword(rest[1], rest[2], n);
    } else if (rest.size() == 3 && rest[0] == "--stdin") {
      // Reads to the end of input rather than one line, so line breaks inside the text are kept.
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // Drops a single line end, the one echo or a here-document adds: "ab\n\n" is stored as
      // "ab\n".
      if (!text.empty() && text.back() == '\n') text.pop_back();
      r = reg::WriteString(rest[1], rest[2], text);
    } else if (rest.size() == 3 && rest[0].rfind("--", 0) != 0) {
      // The prefix test in this branch keeps an unknown or incomplete option from being taken for
      // a key: "set --secret <key> <name>" has three arguments too and would otherwise write a
      // value under a key called "--secret".
      r = reg::WriteString(rest[0], rest[1], rest[2]);
    } else {
      return Usage(err, "set takes <key> <name> <text>, --dword <key> <name> <n> or --stdin <key> <name>");
    }
    if (!r) return Fail(err, r);
    return kRegistryToolOk;
  }
  return Usage(err, "unknown command or wrong number of arguments: " + command);
}
