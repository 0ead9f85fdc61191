#pragma once
// Whether a file-system object (usually a UNC path on the filer) can be
// reached, and whether it is a folder. The filer side implements this
// interface; tests use TableObjectProbe.
#include <map>
#include <mutex>
#include <string>

namespace platform::security {

enum class ObjectKind {
  kUnreachable,  // missing, or its attributes cannot be read
  kFile,
  kFolder,
};

class ObjectProbe {
 public:
  virtual ~ObjectProbe() = default;
  virtual ObjectKind Probe(const std::string& path) = 0;
};

// Paths are matched exactly; a path not in the table cannot be reached.
class TableObjectProbe : public ObjectProbe {
 public:
  void Set(const std::string& path, ObjectKind kind);
  void Remove(const std::string& path);
  ObjectKind Probe(const std::string& path) override;

 private:
  std::mutex mutex_;
  std::map<std::string, ObjectKind> table_;
};

}  // namespace platform::security
