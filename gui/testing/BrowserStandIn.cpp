#include "gui/testing/BrowserStandIn.h"

#include <QFile>

namespace guitest {

ScopedBrowser::ScopedBrowser(Kind kind)
    : previous_(qgetenv("BROWSER")), hadPrevious_(qEnvironmentVariableIsSet("BROWSER")) {
  const QString script = folder_.filePath("browser");
  QFile out(script);
  if (out.open(QIODevice::WriteOnly)) {
    // Both note the address they were started with; the failing one then
    // ends as a browser that cannot run does.
    out.write(kind == kRecords ? "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$0.log\"\n"
                               : "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$0.log\"\nexit 1\n");
    out.close();
    out.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  qputenv("BROWSER", script.toLocal8Bit());
}

ScopedBrowser::~ScopedBrowser() {
  if (hadPrevious_) {
    qputenv("BROWSER", previous_);
  } else {
    qunsetenv("BROWSER");
  }
}

QStringList ScopedBrowser::Opened() const {
  QFile log(folder_.filePath("browser.log"));
  if (!log.open(QIODevice::ReadOnly)) return {};
  return QString::fromLocal8Bit(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

}  // namespace guitest
