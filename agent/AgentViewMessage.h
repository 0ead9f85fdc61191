#pragma once
// The agent view's messages (WM_USER + 101 ... 105), sent by the frame's
// threads and the screen worker.
#include <cstdint>

namespace AgentViewMessage {
constexpr uint32_t kStart = 1125;   // begin the event pipeline
constexpr uint32_t kEvent = 1126;   // payload: a TmpEventNode that the view takes over
constexpr uint32_t kStop = 1128;    // stop the pipeline and close the agent
constexpr uint32_t kNotice = 1129;  // lparam non-zero: start notice, 0: stop notice
}  // namespace AgentViewMessage

// The view's one-shot timers, re-armed by their work.
namespace AgentViewTimer {
constexpr uint32_t kRuleReload = 104;
constexpr uint32_t kUpload = 105;
constexpr uint32_t kFlush = 106;
}  // namespace AgentViewTimer
