#pragma once
// ServiceStateNotification: how StartServices and StopServices tell a
// running settings console that the central server's service started or
// stopped. It is posted to the console's endpoint, found by the caption of
// its main window; without such an endpoint nothing is sent.
#include <cstdint>

inline constexpr uint32_t kServiceStateNotification = 0x996;  // WM_USER+1430
inline constexpr uint64_t kServiceStartedParam = 1431;
inline constexpr uint64_t kServiceStoppedParam = 1432;
inline constexpr const char* kServiceStateTarget = "VarnelAuditor for File Server - Settings Console";

// Posts the notification with `wParam` (lParam 0); neither waits for the
// console nor reports whether it arrived.
void PostServiceStateNotification(uint64_t wParam);
void NotifyServiceStarted();
void NotifyServiceStopped();
