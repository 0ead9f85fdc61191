/*
 * Keeps at most one C stream per object, which Open replaces, Close gives up and the destructor
 * closes if it is left. A failed open or close sets the error text, and a later success does not
 * clear it.
 */
#include "common/TovikFileOp.h"

#include "platform/text/FileIo.h"

CTovikFileOp::~CTovikFileOp() {
  if (stream_) std::fclose(stream_);
}

bool CTovikFileOp::Open(const std::string& path, int mode) {
  const char* how = mode == 1 ? "ab+" : mode == 0 ? "rb+" : nullptr;
  if (!how) return false;
  if (stream_) Close();
  // A file it creates is no other account's to write.
  stream_ = platform::text::OpenStream(path, how, 0644);
  if (!stream_) {
    error_ = "Problem opening the file.";
    return false;
  }
  return true;
}

long CTovikFileOp::GetSize() {
  if (!stream_) return -1;
  const long here = std::ftell(stream_);
  if (here < 0 || std::fseek(stream_, 0, SEEK_END) != 0) return -1;
  const long size = std::ftell(stream_);
  std::fseek(stream_, here, SEEK_SET);
  return size;
}

long CTovikFileOp::GetPosition() { return stream_ ? std::ftell(stream_) : -1; }

bool CTovikFileOp::Close() {
  if (!stream_) return false;
  const int rc = std::fclose(stream_);
  // fclose ends the stream even when it reports failure, so the pointer is dropped before the
  // result is looked at; the destructor would otherwise close it twice.
  stream_ = nullptr;
  if (rc != 0) {
    error_ = "The file 'data' was not closed\n";
    return false;
  }
  return true;
}
