#pragma once
// The current DACL of a file-system object as SDDL text (the "D:" part
// only). The filer side implements this interface; tests use
// TableDaclReader.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace platform::security {

// Failure codes keep the Windows numbers, since callers print them.
namespace DaclReadError {
constexpr uint32_t kFileNotFound = 2;
constexpr uint32_t kAccessDenied = 5;
}  // namespace DaclReadError

class DaclReader {
 public:
  virtual ~DaclReader() = default;

  // True with the DACL's SDDL in *sddl; false with a DaclReadError code (or
  // another Windows error number) in *error.
  virtual bool ReadDacl(const std::string& path, std::string* sddl, uint32_t* error) = 0;
};

// Paths are matched exactly; a path not in the table fails with
// kFileNotFound.
class TableDaclReader : public DaclReader {
 public:
  void Set(const std::string& path, const std::string& sddl);
  void SetError(const std::string& path, uint32_t error);
  void Remove(const std::string& path);
  bool ReadDacl(const std::string& path, std::string* sddl, uint32_t* error) override;

 private:
  struct Entry {
    std::string sddl;
    uint32_t error = 0;
  };
  std::mutex mutex_;
  std::map<std::string, Entry> table_;
};

}  // namespace platform::security
