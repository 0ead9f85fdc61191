#pragma once
// Reads the CSV files the list and user import dialogs take their entries
// from: the first one, two or three fields of every non-empty line. The
// reader does no validation, trimming or de-duplication; a UTF-8 byte-order
// mark at the start of the file is skipped.
#include <cstdio>
#include <string>
#include <vector>

class CTovikImportCSVFile {
public:
  CTovikImportCSVFile() = default;
  virtual ~CTovikImportCSVFile();
  CTovikImportCSVFile(const CTovikImportCSVFile&) = delete;
  CTovikImportCSVFile& operator=(const CTovikImportCSVFile&) = delete;

  // Appends ".csv" when the extension (from the last ".", any case) is not
  // ".csv"; opens for reading only.
  bool Open(std::string path);
  // Each appends to the arrays (never clears them); false for a file without
  // any line or on a read error.
  bool ReadFirstColumn(std::vector<std::string>& out);
  bool ReadTwoColumns(std::vector<std::string>& first, std::vector<std::string>& second);
  bool ReadThreeColumns(std::vector<std::string> out[3]);
  bool Close();
  std::string GetLastErrorText() const { return m_error; }

  // The fields of one line starting at text[pos]: the pieces between its
  // commas, quotes kept as they are; pos moves past the line end.
  static std::vector<std::string> SplitRecord(const std::string& text, size_t& pos);

private:
  bool ReadColumns(std::vector<std::string>* out[], size_t count);
  std::FILE* m_file = nullptr;
  std::string m_error;
};
