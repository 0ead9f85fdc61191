/*
 * Asks a program over its named pipe whether it is alive, and takes silence for a no.
 * CheckLiveness connects within a limited number of tries, sends the buffer LivenessRequest makes,
 * lays the reply over that same buffer and lets IsAliveReply judge it.
 */
#include "servicehost/LivenessCheck.h"

#include <thread>

#include "platform/pipe/PipeConnection.h"
#include "platform/text/Text.h"

std::string LivenessRequest() {
  std::string request = platform::text::EncodeUtf16Le(u"Running");
  request.resize(kLivenessMessageSize, '\0');
  return request;
}

bool IsAliveReply(const std::string& buffer) {
  // Clearing the lowest bit of the size drops an odd last byte, so 21 bytes decode as ten whole
  // units.
  std::u16string text = platform::text::DecodeUtf16Le(buffer.substr(0, buffer.size() & ~size_t{1}));
  const size_t zero = text.find(u'\0');
  if (zero != std::u16string::npos) text.resize(zero);
  return text == u"RunningYes";
}

bool CheckLiveness(const std::string& pipeName, const ServiceHostTimings& timings) {
  platform::pipe::PipeConnection conn;
  bool open = false;
  for (int i = 0; i < timings.livenessConnectTries && !open; ++i) {
    open = platform::pipe::PipeConnection::Connect(pipeName, timings.livenessPipeWait, conn).ok();
    if (!open) std::this_thread::sleep_for(timings.livenessConnectPause);
  }
  if (!open) return false;
  std::string buffer = LivenessRequest();
  if (conn.WriteMessage(buffer, timings.livenessPipeWait) != platform::pipe::IoStatus::kOk) return false;
  for (int i = 0; i < timings.livenessReadTries; ++i) {
    std::string reply;
    const platform::pipe::IoStatus status = conn.ReadMessage(reply, kLivenessMessageSize, timings.livenessReadWait);
    if (status == platform::pipe::IoStatus::kOk) {
      // A bare 20-byte "RunningYes" needs no terminator of its own: the request's text fills only
      // 14 bytes, so zeros follow the reply.
      buffer.replace(0, reply.size(), reply);
      break;
    }
    // Once the program has closed its end no read can succeed.
    if (status == platform::pipe::IoStatus::kClosed) break;
    std::this_thread::sleep_for(timings.livenessReadPause);
  }
  return IsAliveReply(buffer);
}
