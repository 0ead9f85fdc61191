#pragma once
// The readers the PDF tests judge files with: qpdf (structure), pdffonts
// (embedding), pdftotext (extracted text, word boxes, text of a page area).
// Each returns false with a reason when its program is missing, so a test
// can skip cleanly.
#include <string>
#include <vector>

namespace pdftest {

// A fresh folder, removed with the object.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

bool HaveProgram(const std::string& name, std::string& reason);
// Standard output of a shell command; its exit status returned.
int RunCommand(const std::string& command, std::string& out);
std::string Quote(const std::string& text);

// qpdf --check: true when it finds no error; its report in out.
bool QpdfCheck(const std::string& path, std::string& out);
int PageCount(const std::string& path);

struct PdfFontRow {
  std::string name;
  std::string type;
  bool embedded = false;
  bool unicode = false;
};
std::vector<PdfFontRow> PdfFonts(const std::string& path);

// pdftotext -layout of the whole document (UTF-8, pages split by \f).
std::string PdfText(const std::string& path);

struct PdfWord {
  int page = 0;  // from 1
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;  // points, y from the top
  std::string text;
};
std::vector<PdfWord> PdfWords(const std::string& path);

// The text of one page inside a box (points, y from the top), whitespace
// removed: the characters a reader finds there.
std::string PdfAreaText(const std::string& path, int page, double x, double y, double width, double height);

// The text without any whitespace.
std::string Squeeze(const std::string& text);

}  // namespace pdftest
