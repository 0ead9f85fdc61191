/*
 * Loads a whole CSV file into memory and hands out its leading fields as parallel string arrays.
 * Open acquires the stream, the public readers wrap their arrays in a pointer table for
 * ReadColumns, and that walks the text line by line through SplitRecord. Reading runs to the end
 * of the stream, so a second read without a new Open finds nothing and returns false.
 */
#include "settingsconsole/foundation/ImportCSVFile.h"

#include <algorithm>
#include <cctype>

CTovikImportCSVFile::~CTovikImportCSVFile() {
  if (m_file) std::fclose(m_file);
}

bool CTovikImportCSVFile::Open(std::string path) {
  const size_t dot = path.rfind('.');
  std::string ext = dot == std::string::npos ? path : path.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  if (ext != ".csv") path += ".csv";
  if (m_file) {
    std::fclose(m_file);
    m_file = nullptr;
  }
  m_file = std::fopen(path.c_str(), "rb");
  if (!m_file) {
    m_error = "Unable to create .csv file";
    return false;
  }
  return true;
}

namespace {
// A line ends at LF or CR LF; a lone CR is part of the line.
size_t LineEndAt(const std::string& text, size_t pos) {
  const size_t lf = text.find('\n', pos);
  if (lf == std::string::npos) return text.size();
  // For "ab" followed by CR LF, read from 0, the LF is at 3 and the CR at 2, so the answer is 2.
  // The lf > pos test keeps the look back from reaching before pos.
  return lf > pos && text[lf - 1] == '\r' ? lf - 1 : lf;
}

size_t SkipLineEnd(const std::string& text, size_t pos) {
  if (pos + 1 < text.size() && text[pos] == '\r' && text[pos + 1] == '\n') return pos + 2;
  if (pos < text.size() && text[pos] == '\n') ++pos;
  return pos;
}

}  // namespace

std::vector<std::string> CTovikImportCSVFile::SplitRecord(const std::string& text, size_t& pos) {
  // Quotes mean nothing in this format: every comma separates.
  std::vector<std::string> fields;
  const size_t lineEnd = LineEndAt(text, pos);
  size_t start = pos;
  // Once no comma is left, find answers npos, the largest size_t, which ends the loop as well.
  // "a,,b" gives "a", "" and "b"; a trailing comma gives a final empty field.
  for (size_t comma; (comma = text.find(',', start)) < lineEnd; start = comma + 1)
    fields.push_back(text.substr(start, comma - start));
  fields.push_back(text.substr(start, lineEnd - start));
  pos = SkipLineEnd(text, lineEnd);
  return fields;
}

bool CTovikImportCSVFile::ReadColumns(std::vector<std::string>* out[], size_t count) {
  if (!m_file) return false;
  std::string text;
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, m_file)) > 0) text.append(buffer, got);
  // Nothing has been appended yet, so a read error leaves the caller's arrays as they were.
  if (std::ferror(m_file)) return false;
  if (text.empty()) return false;
  // A spreadsheet's "CSV UTF-8" starts with a byte-order mark; it is no part
  // of the first entry.
  size_t pos = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  if (pos == text.size()) return false;  // nothing but the mark: an empty file
  while (pos < text.size()) {
    if (LineEndAt(text, pos) == pos) {
      // An empty line.
      pos = SkipLineEnd(text, pos);
      continue;
    }
    const std::vector<std::string> fields = SplitRecord(text, pos);
    // Short lines are padded with empty strings and surplus fields dropped, so one call adds
    // equally many entries to each array and the entries of a line stay side by side.
    for (size_t k = 0; k < count; ++k) out[k]->push_back(k < fields.size() ? fields[k] : std::string());
  }
  return true;
}

bool CTovikImportCSVFile::ReadFirstColumn(std::vector<std::string>& out) {
  std::vector<std::string>* arrays[] = {&out};
  return ReadColumns(arrays, 1);
}

bool CTovikImportCSVFile::ReadTwoColumns(std::vector<std::string>& first, std::vector<std::string>& second) {
  std::vector<std::string>* arrays[] = {&first, &second};
  return ReadColumns(arrays, 2);
}

bool CTovikImportCSVFile::ReadThreeColumns(std::vector<std::string> out[3]) {
  std::vector<std::string>* arrays[] = {&out[0], &out[1], &out[2]};
  return ReadColumns(arrays, 3);
}

bool CTovikImportCSVFile::Close() {
  if (!m_file) return true;
  const int rc = std::fclose(m_file);
  m_file = nullptr;
  return rc == 0;
}
