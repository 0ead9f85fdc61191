/*
 * Streams grid rows to disk as CSV or HTML, one writer class per format. Each writer owns a single
 * stdio stream: opening first closes one still held, and Close or the destructor releases it. CSV
 * column names and row values pass through QuoteField and then Append; HTML values pass through
 * Escape into m_fragment, which WriteFragment puts out. Both sinks flush after each write, so an
 * error such as a full disk normally surfaces in the call that met it.
 */
#include "settingsconsole/foundation/ListExport.h"

#include <cerrno>
#include <clocale>
#include <cstring>

#include "platform/text/FileIo.h"

namespace {
constexpr const char* kLineEnd = "\r\n";
// Third line of the CSV header block: the maker's name.
constexpr const char* kCompanyName = "Varnel Software";
// A new export is the user's to share, never another account's to change.
constexpr mode_t kExportFileMode = 0644;

// The search resumes behind the inserted text, so a replacement that itself contains the marker is
// not expanded again and the loop ends. The marker must not be empty, since an empty one would
// match forever.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
    text.replace(pos, from.size(), to);
}
}  // namespace

// Reads the process's current C locale. A program that never calls setlocale stays in the "C"
// locale, whose decimal point is ".", and so gets ",".
std::string ListSeparator() {
  const std::lconv* conv = std::localeconv();
  return ListSeparatorFor(conv && conv->decimal_point ? conv->decimal_point : ".");
}

// With a decimal comma, "1,5" in a comma-joined list would read as two entries; hence ";" for
// everything but ".".
std::string ListSeparatorFor(const std::string& decimalPoint) { return decimalPoint == "." ? "," : ";"; }

// ---- CSV ------------------------------------------------------------------

namespace settingsconsole {

CMakeCsvFile::~CMakeCsvFile() {
  if (m_file) std::fclose(m_file);
}

void CMakeCsvFile::SetError(int code) {
  switch (code) {
    case 1: m_error = "Unable to write to this file."; break;
    case 2: m_error = "Unable to close this file."; break;
    default: m_error = "Unable to open this file."; break;
  }
}

// Doubling the inner quotes lets a reader tell them from the closing one: a,"b becomes "a,""b". A
// value without special characters is returned unchanged.
std::string CMakeCsvFile::QuoteField(const std::string& value) {
  if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
  std::string quoted = "\"";
  for (char c : value) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

bool CMakeCsvFile::Open(std::string path) {
  if (path.find(".csv") == std::string::npos && path.find(".CSV") == std::string::npos) path += ".csv";
  if (m_file) {
    std::fclose(m_file);
    m_file = nullptr;
  }
  m_file = platform::text::OpenStream(path, "wb", kExportFileMode);
  if (!m_file) {
    SetError(0);
    return false;
  }
  return true;
}

bool CMakeCsvFile::Append(const std::string& text) {
  // The order of the tests matters: the stream is checked for null before it is used, and the seek
  // puts the text behind whatever the file already holds. A short write counts as a failure too.
  if (!m_file || std::fseek(m_file, 0, SEEK_END) != 0 ||
      std::fwrite(text.data(), 1, text.size(), m_file) != text.size() || std::fflush(m_file) != 0) {
    SetError(1);
    return false;
  }
  return true;
}

bool CMakeCsvFile::WriteHeader(const std::string& softwareName, const std::string& creationTime) {
  return Append("Software    :" + softwareName + kLineEnd + "Creation Date & Time  :" + creationTime + kLineEnd +
                kCompanyName + kLineEnd);
}

bool CMakeCsvFile::WriteColumnHeaders(const std::vector<std::string>& names) {
  for (size_t i = 0; i < names.size(); ++i)
    if (!Append(QuoteField(names[i]) + (i + 1 < names.size() ? "," : kLineEnd))) return false;
  return true;
}

bool CMakeCsvFile::WriteRow(const std::vector<std::string>& values, int columnCount) {
  if (columnCount <= 0) return true;
  // Zero and negative counts have returned by now; a negative one would turn into a huge size_t
  // here.
  const size_t count = static_cast<size_t>(columnCount);
  for (size_t i = 0; i < count; ++i) {
    // Checked per column rather than up front: two values for three columns write "a,b," before
    // the call fails. Values beyond columnCount are ignored.
    if (i >= values.size()) {
      SetError(1);
      return false;
    }
    if (!Append(QuoteField(values[i]) + (i + 1 < count ? "," : kLineEnd))) return false;
  }
  return true;
}

bool CMakeCsvFile::Close() {
  if (!m_file) return true;
  const int rc = std::fclose(m_file);
  // fclose ends the stream even when it reports an error, so the pointer is cleared first and the
  // destructor cannot close it twice.
  m_file = nullptr;
  if (rc != 0) {
    SetError(2);
    return false;
  }
  return true;
}

// ---- HTML -----------------------------------------------------------------

namespace {
const std::string kHead =
    "<head><meta http-equiv=\"Content-Language\"content=\"en-us\"><meta http-equiv=\"Content-Type\" "
    "content=\"text/html; charset=utf-8\"><title>##TITLE##</title></head>";
const std::string kCreatedBy =
    "<p align=\"left\"><font color=\"#C0C0C0\" face=\"Arial\" size=\"2\">##CREATEDBY##<span "
    "style=\"background-color: #FFFFFF\"></span></font></p><p align=\"left\"><font face=\"Arial\" "
    "size=\"2\"><span style=\"background-color: #FFFFFF\">##CREATIONDATE##</span></font></p>";
const std::string kClosing = "<p align=\"center\">&nbsp;</p><p align=\"center\">&nbsp;</p></body></html>";
const std::string kTableStart =
    "<table border=\"1\"width=\"100%\" id=\"table1\" bordercolorlight=\"#000080\"style=\"border-collapse: "
    "collapse\"bordercolordark=\"#000080\" >";
// Must stay above kCellStart, which is built from it: globals of one source file are initialised
// in the order of their definitions.
const std::string kTabs(14, '\t');
const std::string kCellStart =
    "<td width=\"109\" align=\"center\">" + kTabs + "  <font face=\"Arial\"" + kTabs + "  size=\"2\">";
}  // namespace

CCreateHtmlPage::~CCreateHtmlPage() {
  if (m_file) std::fclose(m_file);
}

// One pass over the input, so the "&" of a reference just written is not escaped again: "<a&b"
// becomes "&lt;a&amp;b". Bytes of multi-byte UTF-8 characters never equal these four ASCII
// characters and go through unchanged.
std::string CCreateHtmlPage::Escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

bool CCreateHtmlPage::WriteFragment(const std::string& fragment) {
  // Cleared so that the text below describes this write and not an earlier failure; if the write
  // fails without setting errno, EIO stands in.
  errno = 0;
  if (!m_file || std::fwrite(fragment.data(), 1, fragment.size(), m_file) != fragment.size() ||
      std::fflush(m_file) != 0) {
    const std::string cause = m_file ? std::strerror(errno ? errno : EIO) : "The file is not open.";
    m_error = "Data Can't be written because of this error: " + cause.substr(0, 255);
    return false;
  }
  return true;
}

bool CCreateHtmlPage::Create(const std::string& path, const std::string& title, const std::string& createdBy,
                             const std::string& creationDate) {
  if (m_file) {
    std::fclose(m_file);
    m_file = nullptr;
  }
  m_file = platform::text::OpenStream(path, "wb", kExportFileMode);
  if (!m_file) {
    m_error = "Unable to open file.";
    return false;
  }
  m_title = title;
  m_createdBy = createdBy;
  m_creationDate = creationDate;

  m_fragment = kHead;
  // The value is escaped before it goes in, not the finished fragment, whose own tags must
  // survive.
  ReplaceAll(m_fragment, "##TITLE##", Escape(m_title));
  m_fragment += kLineEnd;
  WriteFragment(m_fragment);
  m_fragment = kCreatedBy;
  ReplaceAll(m_fragment, "##CREATEDBY##", Escape(m_createdBy));
  ReplaceAll(m_fragment, "##CREATIONDATE##", Escape(m_creationDate));
  m_fragment += kLineEnd;
  WriteFragment(m_fragment);
  m_fragment = kClosing + kLineEnd;
  WriteFragment(m_fragment);
  return true;
}

bool CCreateHtmlPage::WriteColumnHeaders(const std::vector<std::string>& names,
                                         const std::vector<std::string>& widths) {
  // Opens the table that the rows belong to, so this call comes before the first WriteRow.
  m_fragment = std::string(kLineEnd) + kTableStart + kLineEnd + "<tr>" + kLineEnd;
  for (size_t i = 0; i < names.size(); ++i) {
    // A missing width becomes an empty string, which avoids reading past the end of widths.
    const std::string width = i < widths.size() ? widths[i] : std::string();
    m_fragment += "<td width=" + Escape(width) +
                  " align=\"center\" bgcolor=\"#FFFFCC\"><font face=\"Arial\" size=\"2\"><b>" + Escape(names[i]) +
                  "</b></font></td>" + kLineEnd;
  }
  m_fragment += std::string("</tr>") + kLineEnd;
  return WriteFragment(m_fragment);
}

bool CCreateHtmlPage::WriteRow(const std::vector<std::string>& values) {
  m_fragment = std::string(kLineEnd) + "<tr>" + kLineEnd;
  for (const auto& value : values) m_fragment += kCellStart + Escape(value) + "</font></td>";
  m_fragment += std::string("</tr>") + kLineEnd;
  return WriteFragment(m_fragment);
}

bool CCreateHtmlPage::Close() {
  if (!m_file) return true;
  const int rc = std::fclose(m_file);
  m_file = nullptr;
  return rc == 0;
}

}  // namespace settingsconsole
