#pragma once
// The user's web browser for a test, through the BROWSER variable the
// programs honour: a stand-in that records the addresses it is given, or one
// that fails as a browser refusing to run does. The earlier value comes back
// when it goes.
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace guitest {

class ScopedBrowser {
 public:
  enum Kind { kRecords, kFails };
  explicit ScopedBrowser(Kind kind);
  ~ScopedBrowser();
  ScopedBrowser(const ScopedBrowser&) = delete;
  ScopedBrowser& operator=(const ScopedBrowser&) = delete;

  // The addresses the stand-in was started with, in order (the failing one too).
  QStringList Opened() const;

 private:
  QTemporaryDir folder_;
  QByteArray previous_;
  bool hadPrevious_;
};

}  // namespace guitest
