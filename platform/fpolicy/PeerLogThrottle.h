#pragma once
// Keeps the log lines that peers cause (refused or broken connections) from
// growing a log without end: at most one line per peer address per interval,
// the line carrying how many were left out since that address's last one.
// The table holds at most maxAddresses addresses; an address that finds it
// full of addresses logged within the interval shares one "other addresses"
// entry with the same rule, so neither memory nor lines grow with the number
// of addresses. Not thread-safe: the caller locks.
#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform::fpolicy {

class PeerLogThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  struct Options {
    std::chrono::milliseconds interval{60000};  // zero: every line is written
    size_t maxAddresses = 16;
  };

  PeerLogThrottle() : PeerLogThrottle(Options()) {}
  explicit PeerLogThrottle(Options options) : options_(options) {}

  // The line to write now for `text` about `address`, or nullopt when it is
  // only counted.
  std::optional<std::string> Line(const std::string& address, const std::string& text, Clock::time_point now);
  // Lines for the counts not yet written (at the end); the table is emptied.
  std::vector<std::string> Flush();
  size_t Addresses() const { return entries_.size(); }

 private:
  struct Entry {
    std::optional<Clock::time_point> written;  // of the address's last line
    size_t left = 0;            // lines left out since
  };
  std::optional<std::string> Pass(Entry& entry, const std::string& text, const std::string& whose, Clock::time_point now);
  // Removes the entries whose interval has passed; their counts move to the
  // shared entry, to be told with its next line.
  void DropExpired(Clock::time_point now);

  const Options options_;
  std::map<std::string, Entry> entries_;
  std::optional<Entry> others_;
};

}  // namespace platform::fpolicy
