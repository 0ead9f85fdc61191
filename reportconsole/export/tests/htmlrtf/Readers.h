#pragma once
// The independent readers the RTF and HTML tests judge files with:
// LibreOffice Writer (RTF to plain text), Chromium (the DOM it builds) and
// xmllint's HTML parser. Each returns false with a reason when the reader is
// not installed, so a test can skip cleanly.
#include <filesystem>
#include <string>
#include <vector>

namespace htmlrtf_test {

// A fresh folder under the system's temporary folder, removed with the object.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

std::string ReadBytes(const std::string& path);

// Whether a program is on PATH; reason names it when not.
bool HaveProgram(const std::string& name, std::string& reason);

// The text LibreOffice Writer reads from an RTF file, as UTF-8.
bool RtfToText(const std::string& rtfPath, std::string& text, std::string& reason);
// The same for several files in one run of Writer (texts in path order).
bool RtfToTexts(const std::vector<std::string>& rtfPaths, std::vector<std::string>& texts, std::string& reason);

// The DOM Chromium builds from an HTML file (--dump-dom).
bool HtmlDom(const std::string& htmlPath, std::string& dom, std::string& reason);

// xmllint --html: the serialised tree (UTF-8) and what it complains about.
bool XmllintHtml(const std::string& htmlPath, std::string& tree, std::string& errors, std::string& reason);

// Runs a shell command; its standard output in out, its exit status returned.
int RunCommand(const std::string& command, std::string& out);

}  // namespace htmlrtf_test
