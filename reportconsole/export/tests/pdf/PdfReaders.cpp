/*
 * Runs command-line PDF tools through the shell and turns what they print into values a test can
 * compare. Commands go through RunCommand, which collects standard output and hands back the exit
 * status, and file paths pass through Quote on the way. QpdfCheck and PageCount report a failed
 * tool, while the font, text and word readers ignore the status and work with whatever was
 * printed, often nothing. HaveProgram therefore belongs before them in a test.
 */
#include "reportconsole/export/tests/pdf/PdfReaders.h"

#include <sys/wait.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>

namespace pdftest {

ScratchFolder::ScratchFolder() {
  // mkdtemp replaces the X characters in place, so it needs a writable string. When it fails,
  // path_ stays empty and the destructor removes nothing.
  std::string pattern = (std::filesystem::temp_directory_path() / "pdf-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  // With an error code, a failed removal is ignored instead of thrown out of the destructor, which
  // would end the test program.
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    // A single-quoted shell word cannot hold a quote, so the word is closed, an escaped quote
    // added and the word reopened: o'brien becomes 'o'\''brien'.
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

int RunCommand(const std::string& command, std::string& out) {
  out.clear();
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[65536];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int status = ::pclose(pipe);
  // A command ended by a signal gives -1, like a pipe that could not be opened.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HaveProgram(const std::string& name, std::string& reason) {
  std::string out;
  if (RunCommand("command -v " + Quote(name) + " 2>/dev/null", out) == 0 && !out.empty()) return true;
  reason = name + " is not installed";
  return false;
}

bool QpdfCheck(const std::string& path, std::string& out) {
  return RunCommand("qpdf --check " + Quote(path) + " 2>&1", out) == 0;
}

int PageCount(const std::string& path) {
  std::string out;
  if (RunCommand("qpdf --show-npages " + Quote(path) + " 2>/dev/null", out) != 0) return -1;
  return std::atoi(out.c_str());
}

std::vector<PdfFontRow> PdfFonts(const std::string& path) {
  std::string out;
  RunCommand("pdffonts " + Quote(path) + " 2>/dev/null", out);
  std::vector<PdfFontRow> rows;
  std::istringstream lines(out);
  std::string line;
  int n = 0;
  while (std::getline(lines, line)) {
    if (n++ < 2 || line.empty()) continue;  // the two heading lines
    // name type [type words] encoding emb sub uni object ID
    std::istringstream fields(line);
    std::vector<std::string> f;
    for (std::string w; fields >> w;) f.push_back(w);
    if (f.size() < 7) continue;
    PdfFontRow row;
    row.name = f[0];
    row.type = f[1];
    // from the end: ID, object, uni, sub, emb
    row.unicode = f[f.size() - 3] == "yes";
    // The type may be several words, so these fields are counted from the end: with "CID TrueType"
    // a row has nine words and emb is f[4], with "TrueType" it has eight and emb is f[3].
    row.embedded = f[f.size() - 5] == "yes";
    rows.push_back(row);
  }
  return rows;
}

std::string PdfText(const std::string& path) {
  std::string out;
  RunCommand("pdftotext -enc UTF-8 -layout " + Quote(path) + " - 2>/dev/null", out);
  return out;
}

namespace {
std::string Unescape(std::string text) {
  const std::pair<const char*, const char*> kEntities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&#39;", "'"}, {"&amp;", "&"}};
  // The ampersand comes last, so "&amp;lt;" ends as the text "&lt;" and is not unescaped a second
  // time to "<".
  for (const auto& [from, to] : kEntities) {
    for (size_t p = text.find(from); p != std::string::npos; p = text.find(from, p + 1))
      text.replace(p, std::strlen(from), to);
  }
  return text;
}
}  // namespace

std::vector<PdfWord> PdfWords(const std::string& path) {
  std::string out;
  RunCommand("pdftotext -enc UTF-8 -bbox " + Quote(path) + " - 2>/dev/null", out);
  std::vector<PdfWord> words;
  static const std::regex kWord(
      R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
  int page = 0;
  size_t pos = 0;
  while (pos < out.size()) {
    const size_t pageAt = out.find("<page ", pos);
    const size_t wordAt = out.find("<word ", pos);
    if (wordAt == std::string::npos) break;
    if (pageAt != std::string::npos && pageAt < wordAt) {
      ++page;
      // One step past the tag start is enough to keep the same page from being counted twice.
      pos = pageAt + 1;
      continue;
    }
    const size_t end = out.find("</word>", wordAt);
    if (end == std::string::npos) break;
    std::smatch m;
    const std::string piece = out.substr(wordAt, end + 7 - wordAt);
    if (std::regex_match(piece, m, kWord)) {
      PdfWord w;
      w.page = page;
      w.xMin = std::atof(m[1].str().c_str());
      w.yMin = std::atof(m[2].str().c_str());
      w.xMax = std::atof(m[3].str().c_str());
      w.yMax = std::atof(m[4].str().c_str());
      w.text = Unescape(m[5].str());
      words.push_back(w);
    }
    pos = end + 7;
  }
  return words;
}

std::string PdfAreaText(const std::string& path, int page, double x, double y, double width, double height) {
  // At 720 pixels per inch a pixel is a tenth of a point. A reader keeps a
  // character that starts inside the box, so a box from half a point into a
  // column takes the column's own characters only.
  std::string out;
  char args[256];
  // The tool takes whole pixels: x = 80.5 points becomes 805.
  std::snprintf(args, sizeof args, " -f %d -l %d -r 720 -x %ld -y %ld -W %ld -H %ld ", page, page, std::lround(x * 10),
                std::lround(y * 10), std::lround(width * 10), std::lround(height * 10));
  RunCommand("pdftotext -enc UTF-8 -raw" + std::string(args) + Quote(path) + " - 2>/dev/null", out);
  return Squeeze(out);
}

std::string Squeeze(const std::string& text) {
  std::string out;
  for (char c : text)
    if (!std::isspace(static_cast<unsigned char>(c)) && c != '\f') out += c;
  return out;
}

}  // namespace pdftest
