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
  return lf > pos && text[lf - 1] == '\r' ? lf - 1 : lf;
}

size_t SkipLineEnd(const std::string& text, size_t pos) {
  if (pos + 1 < text.size() && text[pos] == '\r' && text[pos + 1] == '\n') return pos + 2;
  if (pos < text.size() && text[pos] == '\n') ++pos;
  return pos;
}

// The closing quote of a quoted field opening at open, or npos.
size_t ClosingQuote(const std::string& text, size_t open) {
  for (size_t i = open + 1; i < text.size(); ++i) {
    if (text[i] != '"') continue;
    if (i + 1 < text.size() && text[i + 1] == '"') {
      ++i;
      continue;
    }
    return i;
  }
  return std::string::npos;
}
}  // namespace

std::vector<std::string> CTovikImportCSVFile::SplitRecord(const std::string& text, size_t& pos) {
  std::vector<std::string> fields;
  std::string field;
  size_t lineEnd = LineEndAt(text, pos);
  size_t i = pos;
  bool fieldStart = true;
  for (;;) {
    if (fieldStart && i < lineEnd && text[i] == '"') {
      const size_t close = ClosingQuote(text, i);
      if (close != std::string::npos) {
        for (size_t k = i + 1; k < close; ++k) {
          field += text[k];
          if (text[k] == '"') ++k;  // "" stands for one quote
        }
        i = close + 1;
        if (close >= lineEnd) lineEnd = LineEndAt(text, i);
        // Anything between the closing quote and the next comma stays as it is.
      }
      fieldStart = false;
      continue;
    }
    if (i >= lineEnd) break;
    if (text[i] == ',') {
      fields.push_back(field);
      field.clear();
      ++i;
      fieldStart = true;
      continue;
    }
    field += text[i++];
    fieldStart = false;
  }
  fields.push_back(field);
  pos = SkipLineEnd(text, lineEnd);
  return fields;
}

bool CTovikImportCSVFile::ReadColumns(std::vector<std::string>* out[], size_t count) {
  if (!m_file) return false;
  std::string text;
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, m_file)) > 0) text.append(buffer, got);
  if (std::ferror(m_file)) return false;
  if (text.empty()) return false;
  size_t pos = 0;
  while (pos < text.size()) {
    if (LineEndAt(text, pos) == pos) {
      // An empty line.
      pos = SkipLineEnd(text, pos);
      continue;
    }
    const std::vector<std::string> fields = SplitRecord(text, pos);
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
