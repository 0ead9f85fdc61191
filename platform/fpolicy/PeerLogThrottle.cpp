/*
 * Limits log lines per peer address. Line picks the address's entry, or the shared one when the
 * table is full, and Pass either writes the line or counts it. Flush reports the counts still
 * pending and resets everything, so the next line about any address is written at once.
 */
#include "platform/fpolicy/PeerLogThrottle.h"

namespace platform::fpolicy {

// With an interval of 60 s, lines at 0, 10, 20 and 70 s give two written lines; the one at 70 s
// says 2 more were left out.
std::optional<std::string> PeerLogThrottle::Pass(Entry& entry, const std::string& text, const std::string& whose,
                                                 Clock::time_point now) {
  if (entry.written && now - *entry.written < options_.interval) {
    ++entry.left;
    return std::nullopt;
  }
  std::string line = text;
  if (entry.left > 0) line += " [" + std::to_string(entry.left) + " more " + whose + " left out since the last]";
  entry.written = now;
  entry.left = 0;
  return line;
}

void PeerLogThrottle::DropExpired(Clock::time_point now) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->second.written && now - *it->second.written < options_.interval) {
      ++it;
      continue;
    }
    if (it->second.left > 0) {
      // An entry made here has no written time, so the next line that uses it goes out
      // immediately.
      if (!others_) others_ = Entry{};
      others_->left += it->second.left;
    }
    it = entries_.erase(it);
  }
}

std::optional<std::string> PeerLogThrottle::Line(const std::string& address, const std::string& text,
                                                 Clock::time_point now) {
  if (options_.interval.count() <= 0) return text;
  auto it = entries_.find(address);
  if (it == entries_.end()) {
    // Expired entries are dropped only when a new address needs room.
    if (entries_.size() >= options_.maxAddresses) DropExpired(now);
    if (entries_.size() >= options_.maxAddresses) {
      if (!others_) others_ = Entry{};
      return Pass(*others_, text, "lines about other addresses", now);
    }
    it = entries_.emplace(address, Entry{}).first;
  }
  return Pass(it->second, text, "lines about " + address, now);
}

std::vector<std::string> PeerLogThrottle::Flush() {
  std::vector<std::string> lines;
  for (const auto& [address, entry] : entries_) {
    if (entry.left > 0) lines.push_back(std::to_string(entry.left) + " more lines about " + address + " were left out");
  }
  if (others_ && others_->left > 0)
    lines.push_back(std::to_string(others_->left) + " more lines about other addresses were left out");
  entries_.clear();
  others_.reset();
  return lines;
}

}  // namespace platform::fpolicy
