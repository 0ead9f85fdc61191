#pragma once
// Periods and time-outs of the filer coordinator; tests pass shortened copies.
#include <chrono>

struct FilerCoordinatorConstants {
  // Pause before the one retry of an install that failed for want of a
  // logon server.
  std::chrono::milliseconds installRetryWait{2000};
  // Each single wait for the filer's ONTAPI endpoint.
  std::chrono::milliseconds connectTimeout{20000};
  std::chrono::milliseconds readTimeout{60000};
};
