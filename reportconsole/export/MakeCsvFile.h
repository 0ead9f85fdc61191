#pragma once
// The report console's CSV writer: UTF-16LE after the mark FF FE, values
// separated by tabs, lines ended by CR LF, no quoting. A tab, CR or LF inside
// a value would split its line or record, so each becomes a blank; nothing
// else in a value changes (no formula prefix: readers compare audit values
// as they were stored).
#include <string>
#include <vector>

#include "reportconsole/export/ReportOutputFile.h"

class CMakeCsvFile {
 public:
  CMakeCsvFile();
  virtual ~CMakeCsvFile();
  CMakeCsvFile(const CMakeCsvFile&) = delete;
  CMakeCsvFile& operator=(const CMakeCsvFile&) = delete;

  // Appends ".csv" unless the path holds ".csv" anywhere, creates or empties
  // the file and writes the byte-order mark.
  bool OpenFile(const std::string& path);
  // The title block: firstLine, a blank line, "Creation Date/Time   :" and
  // the creation date.
  bool WriteHeader(const std::string& firstLine, const std::string& creationDate);
  // The text, then CR LF.
  bool WriteLine(const std::string& text);
  // The text's UTF-16 units, no terminator.
  bool WriteText(const std::string& text);
  // 4096 when the file closed with every byte written; otherwise the
  // system's error code ("Unable to close this file").
  unsigned long CloseFile();
  // Closes when open and deletes the file it created.
  void RemoveFile();
  // 1 "Unable to write to this file", 2 "Unable to close this file", any
  // other "Unable to open this file".
  void SetError(int code);
  std::string GetLastErrorText() const { return m_errorText; }
  // The errno of the last failed write or close (0: none).
  int GetLastSystemError() const { return m_file.LastErrno(); }
  // The path as opened (".csv" appended where it was).
  const std::string& GetFilePath() const { return m_file.Path(); }

  int m_columnCount = 0;

 private:
  ReportOutputFile m_file;
  std::string m_errorText;
};

// A cell as written: tab, CR and LF become blanks.
std::string CleanCsvValue(const std::string& value);

// Every value followed by a tab, the last by CR LF; nothing for no values.
bool WriteTabSeparatedLine(const std::vector<std::string>& values, CMakeCsvFile& writer);
// Values 0 to count-1 the same way (a missing value is a failed write).
bool WriteTabSeparatedRow(const std::vector<std::string>& values, CMakeCsvFile& writer, int count);
