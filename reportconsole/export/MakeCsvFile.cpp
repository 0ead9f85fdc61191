/*
 * Writes a report as tab-separated UTF-16LE text through one ReportOutputFile. OpenFile must come
 * first, as it puts the byte-order mark in front; titles, lines and rows then go through
 * WriteText, which converts them from UTF-8, and CloseFile or RemoveFile ends the work. A failing
 * step leaves its message in m_errorText, except WriteText, whose callers here set it.
 */
#include "reportconsole/export/MakeCsvFile.h"

#include "platform/text/Text.h"

namespace {
constexpr unsigned long kCsvClosed = 4096;
}

CMakeCsvFile::CMakeCsvFile() = default;
CMakeCsvFile::~CMakeCsvFile() = default;

bool CMakeCsvFile::OpenFile(const std::string& path) {
  std::string target = path;
  if (target.find(".csv") == std::string::npos) target += ".csv";
  if (!m_file.Open(target)) {
    SetError(0);
    return false;
  }
  // Raw bytes, not WriteText, which would encode them as characters.
  if (!m_file.Write("\xFF\xFE")) {
    SetError(0);
    return false;
  }
  return true;
}

bool CMakeCsvFile::WriteText(const std::string& text) {
  return m_file.Write(platform::text::EncodeUtf16Le(platform::text::Utf8ToUtf16(text)));
}

bool CMakeCsvFile::WriteHeader(const std::string& firstLine, const std::string& creationDate) {
  if (WriteText(firstLine + "\r\n\r\n\r\nCreation Date/Time   :" + creationDate + "\r\n")) return true;
  SetError(1);
  return false;
}

bool CMakeCsvFile::WriteLine(const std::string& text) {
  if (WriteText(text) && WriteText("\r\n")) return true;
  SetError(1);
  return false;
}

unsigned long CMakeCsvFile::CloseFile() {
  if (m_file.Close()) return kCsvClosed;
  SetError(2);
  // Without an errno the result is 5, so a failed close does not return 0.
  return m_file.LastErrno() != 0 ? static_cast<unsigned long>(m_file.LastErrno()) : 5;
}

void CMakeCsvFile::RemoveFile() { m_file.Remove(); }

void CMakeCsvFile::SetError(int code) {
  switch (code) {
    case 1:
      m_errorText = "Unable to write to this file";
      break;
    case 2:
      m_errorText = "Unable to close this file";
      break;
    default:
      m_errorText = "Unable to open this file";
      break;
  }
}

std::string CleanCsvValue(const std::string& value) {
  std::string out = value;
  for (char& c : out) {
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  }
  return out;
}

bool WriteTabSeparatedRow(const std::vector<std::string>& values, CMakeCsvFile& writer, int count) {
  // Set before the checks, so the count changes even when nothing is written or the row is
  // refused.
  writer.m_columnCount = count;
  if (count <= 0) return true;
  if (static_cast<size_t>(count) > values.size()) {
    writer.SetError(1);
    return false;
  }
  std::string line;
  for (int i = 0; i < count; ++i) {
    line += CleanCsvValue(values[static_cast<size_t>(i)]);
    line += i + 1 < count ? "\t" : "\r\n";
  }
  if (writer.WriteText(line)) return true;
  writer.SetError(1);
  return false;
}

bool WriteTabSeparatedLine(const std::vector<std::string>& values, CMakeCsvFile& writer) {
  // WriteTabSeparatedRow overwrites the column count; a line of another width must not change the
  // one set for the table.
  const int saved = writer.m_columnCount;
  const bool ok = WriteTabSeparatedRow(values, writer, static_cast<int>(values.size()));
  writer.m_columnCount = saved;
  return ok;
}
