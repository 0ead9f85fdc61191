#pragma once
// Test executables lie apart from the programs: the schema scripts are
// found in the programs' folder that CTest names (VARNEL_BIN_DIR).
#include <cstdlib>

#include "reportconsole/data/ExeFolder.h"

inline void UseProgramsFolder() {
  const char* bin = std::getenv("VARNEL_BIN_DIR");
  SetExeFolder(bin != nullptr ? bin : "");
}
