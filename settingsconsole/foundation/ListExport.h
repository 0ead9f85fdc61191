#pragma once
// Writers that turn the rows of a settings grid into a file an administrator
// keeps or prints: a CSV file and an HTML page. Both write UTF-8 with CR LF
// line ends, answer every call with true or false and keep their last error
// text for the caller; they show nothing themselves.
#include <cstdio>
#include <string>
#include <vector>

// The separator a user's lists are joined with. Linux has no list separator
// setting, so it follows the decimal point: "," where it is ".", else ";".
std::string ListSeparator();
std::string ListSeparatorFor(const std::string& decimalPoint);

// In a namespace of their own: the report export has writers of the same
// names with another format.
namespace settingsconsole {

class CMakeCsvFile {
public:
  CMakeCsvFile() = default;
  virtual ~CMakeCsvFile();
  CMakeCsvFile(const CMakeCsvFile&) = delete;
  CMakeCsvFile& operator=(const CMakeCsvFile&) = delete;

  // Appends ".csv" when the path holds neither ".csv" nor ".CSV"; creates or
  // truncates the file.
  bool Open(std::string path);
  bool WriteHeader(const std::string& softwareName, const std::string& creationTime);
  bool WriteColumnHeaders(const std::vector<std::string>& names);
  // Writes the first columnCount values as one line. Fewer values than
  // columns leave the row without its line end and fail.
  bool WriteRow(const std::vector<std::string>& values, int columnCount);
  bool Close();
  std::string GetLastErrorText() const { return m_error; }
  void SetError(int code);

  // The value as a CSV field: quoted when it holds ",", '"', CR or LF, with
  // inner quotes doubled.
  static std::string QuoteField(const std::string& value);

private:
  bool Append(const std::string& text);
  std::FILE* m_file = nullptr;
  std::string m_error;
};

class CCreateHtmlPage {
public:
  CCreateHtmlPage() = default;
  virtual ~CCreateHtmlPage();
  CCreateHtmlPage(const CCreateHtmlPage&) = delete;
  CCreateHtmlPage& operator=(const CCreateHtmlPage&) = delete;

  // Creates the page at the path as given and writes its head, created-by
  // and closing fragments.
  bool Create(const std::string& path, const std::string& title, const std::string& createdBy,
              const std::string& creationDate);
  // widths must hold at least as many entries as names.
  bool WriteColumnHeaders(const std::vector<std::string>& names, const std::vector<std::string>& widths);
  bool WriteRow(const std::vector<std::string>& values);
  // The owner closes the page after the last row; destruction closes it too.
  bool Close();
  std::string GetLastErrorText() const { return m_error; }

  // &, <, > and " as character references.
  static std::string Escape(const std::string& text);

private:
  bool WriteFragment(const std::string& fragment);
  std::FILE* m_file = nullptr;
  std::string m_error;
  std::string m_title, m_createdBy, m_creationDate;
  std::string m_fragment;
};

}  // namespace settingsconsole
