#pragma once
// The fixed part of the agent's FPolicy connection, built once from the filer
// settings: the names the filer knows the agent by, the protocol version and
// the operations it screens.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct FilerSettings;

// Operation bits of the mask the agent registers with; the same values are
// the operation codes of screen requests.
namespace FpolicyOperation {
constexpr uint32_t kOpen = 0x1;
constexpr uint32_t kCreateFile = 0x2;
constexpr uint32_t kRenameFile = 0x4;
constexpr uint32_t kDeleteFile = 0x10;
constexpr uint32_t kDeleteFolder = 0x20;
constexpr uint32_t kRenameFolder = 0x40;
constexpr uint32_t kCreateFolder = 0x80;
constexpr uint32_t kSetAttributes = 0x200;
constexpr uint32_t kRead = 0x2000;
constexpr uint32_t kWrite = 0x4000;
constexpr uint32_t kAlwaysAdded = 0x3000000;  // added after the last word
constexpr uint32_t kKindBits = 0x1F000000;    // request kind within an operation
constexpr uint32_t kCodeBits = 0x00FFFFFF;
constexpr uint32_t kKindNoUser = 0x02000000;  // no user name and no security read
constexpr uint32_t kRenameBits = 0x44;        // low-byte bits of renames
}  // namespace FpolicyOperation

// Limits of the screen side.
inline constexpr size_t kMaxConcurrentCalls = 20;
inline constexpr size_t kScreenWorkers = 20;
// Requests that wait for a screen worker; beyond them a request is refused
// as a thread that could not be started was.
inline constexpr size_t kScreenQueueLimit = 4096;
// Threads that complete the requests whose screen delay has passed, and how
// many requests may wait out their delay (beyond that the worker waits).
inline constexpr size_t kScreenCompleters = 8;
inline constexpr size_t kScreenDelayQueueLimit = 65536;

struct FpolicyParameters {
  std::string filerUncName;       // "\\" + the first 15 characters of the filer name
  std::string policyName;         // cut to 199 characters
  std::string callbackPipeName;   // "ntapfprq_" + policy name, cut to 51; version 2 only
  bool version2 = false;          // the filer's release is 7.3 or later
  uint32_t operationMask = 0;
};

// The bits of one operation word (without regard to case); nullopt for a
// word outside the table.
std::optional<uint32_t> OperationWordBits(std::string_view word);

// Release texts compared as versions: the leading dotted numbers count
// ("8.1.2P3" is 8.1.2, missing parts are 0) and a text that starts with no
// number is version 1. Negative, zero or positive as a is below, equal to
// or above b.
int CompareVersionTexts(std::string_view a, std::string_view b);

// The first `units` UTF-16 code units of a UTF-8 text.
std::string CutToUtf16Units(const std::string& text, size_t units);

// "\\" + the first 15 characters of the filer name: the system name the
// filer's look-ups are asked with.
std::string FilerUncName(const std::string& filerName);

// 0 when the parameters were built; -1 when a required setting is empty
// ("Any Required Parameters in NULL ..." logged); -4 when an operation word
// is outside the table ("Unknown operation mask: <word>" logged): the agent
// must then end rather than screen less than it was told to.
int PrepareFpolicyParameters(const FilerSettings& settings, FpolicyParameters* parameters);
