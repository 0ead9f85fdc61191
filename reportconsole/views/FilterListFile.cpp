/*
 * Converts lists of picker values to length-prefixed records and back, and stores them in one file
 * per page. A page number becomes a file name, then a full path, which the caller passes to the
 * read or write function. Those two handle the disk and leave the bytes to DecodeFilterList and
 * EncodeFilterList, which work in memory and must agree on the record layout.
 */
#include "reportconsole/views/FilterListFile.h"

#include <fstream>
#include <iterator>

#include "platform/paths/Paths.h"
#include "platform/text/FileReplace.h"
#include "platform/text/Text.h"

std::string FilterListFileName(int filterKind) {
  // The events page, 114, has no case here, so it gets an empty name like an unknown page.
  switch (filterKind) {
    case 105: return "users.ini";
    case 106: return "hosts.ini";
    case 107: return "paths.ini";
    case 108: return "processes.ini";
    case 110: return "files.ini";
    default: return {};
  }
}

std::string FilterListPath(int filterKind) {
  // Looking up a path has a side effect: each call makes sure that the folder exists, even when
  // the caller just wants to read.
  const std::string folder = platform::paths::Join(platform::paths::SystemRoot(), "ZyrFilters");
  (void)platform::paths::EnsureFolder(folder);
  const std::string file = FilterListFileName(filterKind);
  return file.empty() ? folder : platform::paths::Join(folder, file);
}

std::vector<std::string> DecodeFilterList(std::string_view bytes) {
  std::vector<std::string> values;
  size_t at = 0;
  // The position never passes the end, so the unsigned subtraction cannot wrap. One to three bytes
  // left over are too few for a count and end the loop.
  while (bytes.size() - at >= 4) {
    // Going through unsigned char keeps a byte such as 0xff at 255 instead of spreading its sign
    // over the upper bits. The lambda sees the current position, so the count must be read before
    // the position moves on.
    const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])); };
    // The lowest byte comes first: 04 00 00 00 is 4, a record of two UTF-16 units.
    const uint32_t count = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
    at += 4;
    // A bad count also hides where the next record starts, so reading stops instead of skipping
    // ahead.
    if (count == 0 || count % 2 != 0 || count > kMaxFilterRecordBytes) break;
    // substr would silently return a shorter piece, so a cut record has to be caught before it.
    if (bytes.size() - at < count) break;
    values.push_back(platform::text::Utf16ToUtf8(platform::text::DecodeUtf16Le(bytes.substr(at, count))));
    at += count;
  }
  return values;
}

// The count is in bytes, not characters: "ab" is written as 04 00 00 00 61 00 62 00.
std::string EncodeFilterList(const std::vector<std::string>& values) {
  std::string bytes;
  for (const std::string& value : values) {
    const std::string text = platform::text::EncodeUtf16Le(platform::text::Utf8ToUtf16(value));
    const uint32_t count = static_cast<uint32_t>(text.size());
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>((count >> shift) & 0xff));
    bytes += text;
  }
  return bytes;
}

std::vector<std::string> ReadFilterListFile(const std::string& path) {
  // Binary mode keeps the bytes as they are, since a count or a UTF-16 unit may contain the value
  // of a line end.
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return DecodeFilterList(bytes);
}

bool WriteFilterListFile(const std::string& path, const std::vector<std::string>& values) {
  return platform::text::ReplaceFileContents(path, EncodeFilterList(values)).ok();
}

// Like the two lists below, it is built on the first call and lives until the program ends, so
// callers may keep the reference.
const std::vector<std::string>& DefaultDirectoryNames() {
  static const std::vector<std::string> names{"SYSTEM32",         "WINDOWS", "Program Files", "CommonFiles",
                                              "Application Data", "Temp",    "All Users"};
  return names;
}

const std::vector<std::string>& DefaultProcessNames() {
  static const std::vector<std::string> names{
      "audiodg.exe",  "conhost.exe",  "csrss.exe",    "explorer.exe", "WINWORD.exe",
      "EXCEL.exe",    "hkcmd.exe",    "igfxpers.exe", "igfxtray.exe", "inetinfo.exe",
      "MSACCESS.exe", "POWERPNT.exe", "lsass.exe",    "lsm.exe",      "MSCamS64.exe",
      "msimn.exe",    "msmdsrv.exe",  "msmsgs.exe",   "msseces.exe",  "mspdbsrv.exe",
      "naPrdMgr.exe", "OSPPSVC.EXE",  "OUTLOOK.EXE",  "PresentationFontCache.exe",
      "SearchIndexer.exe", "services.exe", "smss.exe", "spoolsv.exe", "svchost.exe",
      "System",       "System Idle Process", "UNS.exe", "wininit.exe", "WmiApSrv.exe",
      "winlogon.exe", "WmiPrvSE.exe", "wmpnetwk.exe", "WUDFHost.exe", "WinRar.exe",
      "WinZip.exe"};
  return names;
}

const std::vector<std::string>& DefaultFileMasks() {
  static const std::vector<std::string> masks{
      "*.ODT",  "*.ODS",  "*.DOC", "*.DOCX", "*.XLS",   "*.XLSX", "*.LOG",     "*.MSG",   "*.RTF",
      "*.TXT",  "*.PDF",  "*.CSV", "*.DAT",  "*.PPS",   "*.PPT",  "*.PPTX",    "*.XML",   "*.SDF",
      "*.MP3",  "*.WAV",  "*.WMA", "*.M3U",  "*.MID",   "*.3GP",  "*.AVI",     "*.FLV",   "*.M4V",
      "*.MOV",  "*.MP4",  "*.MPG", "*.SWF",  "*.VOB",   "*.WMV",  "*.BMP",     "*.GIF",   "*.JPG",
      "*.PNG",  "*.TIF",  "*.ACCDB", "*.DB", "*.DBF",   "*.MDB",  "*.APK",     "*.APP",   "*.BAT",
      "*.COM",  "*.EXE",  "*.JAR", "*.ASP",  "*.ASPX",  "*.HTM",  "*.HTML",    "*.XHTML", "*.JSP",
      "*.RSS",  "*.CAB",  "*.CPL", "*.CUR",  "*.DLL",   "*.DRV",  "*.INK",     "*.SYS",   "*.PKG",
      "*.RAR",  "*.RPM",  "*.ZIP", "*.ZIPX", "*.TMP",   "*.BAK",  "*.MSI",     "*.TORRENT"};
  return masks;
}
