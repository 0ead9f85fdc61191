#pragma once
// Shared pieces of the CSettingDBManagement implementation files; not part
// of the store's interface.
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "settingsstore/SettingDBManagement.h"

namespace settingsstore_detail {

using Lock = std::lock_guard<std::recursive_mutex>;

// Leading decimal digits with an optional sign, as the stored texts are
// read back; a text that is not a number gives 0.
int ToInt(std::string_view text);
std::int64_t ToInt64(std::string_view text);

}  // namespace settingsstore_detail

// One transaction per outermost operation; a writing operation called inside
// another one runs in a savepoint of it. The store's mutex is held by the
// caller for the transaction's whole life.
class CSettingDBManagement::Transaction {
 public:
  enum class Mode { kWrite, kRead };
  explicit Transaction(CSettingDBManagement& store, Mode mode = Mode::kWrite);
  ~Transaction();  // rolls back when Finish did not run
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // False when the transaction could not start (error text set).
  bool Begun() const { return begun_; }
  // Commits when `result` is true, else rolls back. Returns result, or false
  // (error text set) when the commit failed.
  bool Finish(bool result);

 private:
  CSettingDBManagement& store_;
  bool outermost_ = false;
  bool begun_ = false;
  bool finished_ = false;
  std::string savepoint_;  // set for a nested writing operation
};
