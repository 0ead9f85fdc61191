/*
 * Carries out the client's half of a control exchange: connect to the service's pipe, write the
 * control code, read back the state. Both directions use the same four-byte form, so the
 * dispatcher calls the same two functions on its side.
 */
#include "platform/service/ServiceControl.h"

#include "platform/pipe/PipeConnection.h"

namespace platform::service {

// Lowest byte first whatever the machine's own order: 128 becomes 80 00 00 00 in hex.
std::string EncodeUint32(uint32_t value) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

bool DecodeUint32(const std::string& bytes, uint32_t& value) {
  if (bytes.size() != 4) return false;
  value = 0;
  // Without the step through unsigned char, a byte such as 0x80 would be sign-extended where char
  // is signed and set all the higher bits.
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[static_cast<size_t>(i)])) << (8 * i);
  return true;
}

platform::Result SendServiceControl(const std::string& serviceName, uint32_t control,
                                    std::chrono::milliseconds timeout, ServiceState& state) {
  platform::pipe::PipeConnection conn;
  // Connecting has its own 2 s limit; the write and the read are then each given the full
  // `timeout`.
  if (!platform::pipe::PipeConnection::Connect(ControlPipeName(serviceName), std::chrono::milliseconds(2000), conn)) {
    return platform::Result::Fail(kErrNotActive);
  }
  if (conn.WriteMessage(EncodeUint32(control), timeout) != platform::pipe::IoStatus::kOk) {
    return platform::Result::Fail(kErrCannotAccept);
  }
  std::string reply;
  platform::pipe::IoStatus read = conn.ReadMessage(reply, 64, timeout);
  if (read == platform::pipe::IoStatus::kTimeout) return platform::Result::Fail(kErrTimeout);
  uint32_t value = 0;
  if (read != platform::pipe::IoStatus::kOk || !DecodeUint32(reply, value)) {
    return platform::Result::Fail(kErrCannotAccept);
  }
  // Reached only with a complete reply, so `state` keeps the caller's value on every failure.
  state = static_cast<ServiceState>(value);
  return platform::Result::Ok();
}

}  // namespace platform::service
