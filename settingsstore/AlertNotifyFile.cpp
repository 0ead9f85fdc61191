/*
 * Builds the path of the notification file and encodes, writes and loads its two fields. Writing
 * runs through the encoder and then a whole-file replace, while loading reads the bytes back field
 * by field. The flag must stay ahead of the address on both sides, since the bytes carry no field
 * names.
 */
#include "settingsstore/AlertNotifyFile.h"

#include <fstream>
#include <iterator>

#include "platform/archive/ArchiveReader.h"
#include "platform/archive/ArchiveWriter.h"
#include "platform/paths/Paths.h"
#include "platform/text/FileReplace.h"

std::string AlertNotifyFilePath() {
  std::string root = platform::paths::SystemRoot();
  // An empty root gives "/Alt.ndr", and a root that already ends in a slash gets no second one.
  if (root.empty() || root.back() != '/') root += '/';
  return root + kAlertNotifyFile;
}

std::vector<uint8_t> EncodeAlertNotifyAddress(const std::string& address, int32_t flag) {
  platform::archive::ArchiveWriter writer;
  writer.WriteInt32(flag);
  writer.WriteString(address);
  return writer.TakeBytes();
}

bool WriteAlertNotifyAddress(const std::string& path, const std::string& address, int32_t flag) {
  const std::vector<uint8_t> bytes = EncodeAlertNotifyAddress(address, flag);
  // Written beside the file and renamed over it, so the server never reads a
  // half-written one; a new file is no other account's to write.
  return platform::text::ReplaceFileContents(
             path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))
      .ok();
}

bool LoadAlertNotifyAddress(const std::string& path, int32_t& flag, std::string& address) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  platform::archive::ArchiveReader reader(bytes);
  // Locals take the values first, so a file that ends inside the address leaves the caller's flag
  // as it was.
  int32_t readFlag = 0;
  std::string readAddress;
  if (!reader.ReadInt32(readFlag) || !reader.ReadString(readAddress)) return false;
  flag = readFlag;
  address = readAddress;
  return true;
}
