#pragma once
// CRTFWriter: a small RTF formatting engine. The caller sets fields of the
// format records and then calls an operation that turns them into control
// words and writes them at once; nothing is held beyond one paragraph, row
// definition or cell definition. Texts are written exactly as given (the
// caller escapes them, see MakeRtfText and MakeRtfPlainText); every line
// feed the writer emits reaches the file as CR LF.
#include <string>
#include <string_view>

#include "reportconsole/export/ReportOutputFile.h"
#include "reportconsole/shell/ReportHeader.h"

inline constexpr int kRtfOk = 4096;
inline constexpr int kRtfOpenFailed = 1;
inline constexpr int kRtfHeaderShort = 3;
inline constexpr int kRtfPageSetupShort = 4;
inline constexpr int kRtfParagraphShort = 6;
inline constexpr int kRtfTableShort = 8;

struct ST_RTF_PAGE {
  int viewKind = 1;
  int viewScale = 100;
  int paperWidth = 12240;
  int paperHeight = 15840;
  int marginLeft = 500;
  int marginRight = 500;
  int marginTop = 1440;
  int marginBottom = 1440;
  bool facingPages = false;
  int gutter = 0;
  bool annotationProtection = false;
};

struct ST_RTF_SECTION {
  int breakKind = 0;  // \sbknone \sbkcol \sbkpage \sbkeven \sbkodd
  bool newSection = false;
  bool sectionDefaults = true;
  int pageWidth = 12240;
  int pageHeight = 15840;
  int marginLeft = 500;
  int marginRight = 500;
  int marginTop = 1440;
  int marginBottom = 1440;
  int gutter = 0;
  int headerY = 720;
  int footerY = 720;
  bool pageNumberPosition = false;
  int pageNumberX = 720;
  int pageNumberY = 720;
  int columns = 0;  // acts only when exactly 1
  int columnCount = 1;
  int columnSpacing = 720;
  bool lineBetweenColumns = false;
};

struct ST_RTF_BORDER {
  int present = 0;  // written only when exactly 1
  int side = 0;     // paragraph only: 1 top, 2 bottom, 3 left, 4 right, 5 box
  int style = 0;    // 0..17, see CRTFWriter::GetBorderWord
  int width = 0;
  int colour = 0;
  int spacing = 0;
};

struct ST_RTF_SHADING {
  int present = 0;  // written only when exactly 1
  int intensity = 0;
  int pattern = 0;  // 0..12, see CRTFWriter::GetShadingWord
  int foreground = 0;
  int background = 0;
};

struct ST_RTF_CHARACTER {
  int animation = 0;
  bool bold = false;
  bool caps = false;
  int colour = 0;
  int scaleX = 100;
  bool emboss = false;
  int spacing = 0;
  int font = 0;
  int size = 24;  // half-points
  bool italic = false;
  bool imprint = false;
  int kerning = 0;
  bool outline = false;
  bool smallCaps = false;
  bool shadow = false;
  bool strike = false;
  bool doubleStrike = false;
  bool subscript = false;
  bool superscript = false;
  int underline = 0;  // 0..17
};

struct ST_RTF_PARAGRAPH {
  int breakKind = 0;  // nothing, \page, \column, \line
  bool newParagraph = false;
  bool reset = true;
  int alignment = 0;  // \ql \qc \qr \qj
  int firstIndent = 0;
  int leftIndent = 0;
  int rightIndent = 0;
  int spaceBefore = 0;
  int spaceAfter = 0;
  int lineSpacing = 0;
  std::string text;  // filled by WriteParagraph for the length of one call
  bool tabText = false;
  bool inTable = false;
  int tabStop = 0;  // acts only when exactly 1
  int tabPosition = 0;
  int tabKind = 0;    // left, \tqc, \tqr, \tqdec
  int tabLeader = 0;  // none, \tldot, \tlmdot, \tlhyph, \tlul, \tlth, \tleq
  int numbering = 0;  // acts only when exactly 1
  int numberingLevel = 11;
  int numberingIndent = 360;
  unsigned char bullet = 0x95;
  ST_RTF_BORDER border;
  ST_RTF_SHADING shading;
  ST_RTF_CHARACTER character;
};

struct ST_RTF_ROW {
  int alignment = 0;  // \trql \trqc \trqr
  int height = 0;
  int paddingRight = 0;
  int paddingTop = 0;
  int paddingBottom = 0;
  int paddingLeft = 0;
  int left = 0;
};

struct ST_RTF_CELL {
  int verticalAlignment = 1;  // \clvertalt \clvertalc \clvertalb
  int textDirection = 0;      // \cltxlrtb \cltxtbrl \cltxbtlr \cltxlrtbv \cltxtbrlv
  ST_RTF_SHADING shading;
  ST_RTF_BORDER left{0, 0, 0, 5, 0, 0};
  ST_RTF_BORDER right{0, 0, 0, 5, 0, 0};
  ST_RTF_BORDER top{0, 0, 0, 5, 0, 0};
  ST_RTF_BORDER bottom{0, 0, 0, 5, 0, 0};
};

class CRTFWriter {
 public:
  CRTFWriter();
  // Leaves the file alone: only Close closes it (the caller decides whether a
  // failed document is kept).
  virtual ~CRTFWriter();
  CRTFWriter(const CRTFWriter&) = delete;
  CRTFWriter& operator=(const CRTFWriter&) = delete;

  // Resets every record, takes the font list ("A;B;") and the colour list
  // ("r;g;b;r;g;b"; null or empty keeps the defaults), creates or empties the
  // file and writes the document header, page setup and section setup.
  // kRtfOk, kRtfOpenFailed (nothing open), kRtfHeaderShort or
  // kRtfPageSetupShort (the file is open).
  int Open(const char* fonts, const std::string& path, const char* colours);
  // Closes the group and the file: kRtfOk, or the system error code of the
  // first failed write or of the close (a full disk included).
  int Close();
  // kRtfOk or kRtfParagraphShort.
  int WriteParagraph(std::string_view text, bool newParagraph);
  int BeginTableRow();
  int DefineCell(int rightEdge);
  int EndCell();
  int EndTableRow();

  // The report header block: product line, creation time, the header
  // record's values and the review lines. kRtfOk or the first failed
  // paragraph's code.
  int WriteReportHeader(const ST_REPORT_HEADER& header, const std::string& createdOn,
                        const std::string& makerAddress);

  bool IsOpen() const { return file_.IsOpen(); }
  // errno of the first failed write (0 when none failed).
  int WriteErrno() const { return file_.LastErrno(); }
  // Closes when open and deletes the file, if it is a regular file this
  // writer created or emptied (never a device the path named).
  void Remove() { file_.Remove(); }

  static std::string GetBorderWord(int style);
  static std::string GetShadingWord(int pattern, bool cellForm);

  ST_RTF_PAGE page;
  ST_RTF_SECTION section;
  ST_RTF_PARAGRAPH paragraph;
  ST_RTF_ROW row;
  ST_RTF_CELL cell;

 private:
  void SetDefaults();
  void SetDefaultFormats();
  void SetFontTable(std::string_view fonts);
  void SetColorTable(std::string_view colours);
  bool WriteDocumentHeader();
  bool WritePageSetup();
  bool WriteSectionSetup();
  bool WriteFormattedParagraph();
  // One write of out, each LF stored as CR LF; false on a short write.
  bool Emit(std::string_view out);

  ReportOutputFile file_;
  std::string fontTable_;
  std::string colourTable_;
  std::string buffer_;
};

// A table value: every UTF-16 unit as "\u<n>  " (n signed, as readers take
// it), so "\", "{", "}" and any character arrive as typed.
std::string MakeRtfText(std::string_view utf8);
// Any other text (headings, group lines, header values): printable ASCII as
// it is with "\", "{" and "}" escaped; every other UTF-16 unit (controls and
// everything above 0x7E) as a "\u<n>  " escape, so the file stays plain
// Windows-1252 and nothing in a value acts as RTF.
std::string MakeRtfPlainText(std::string_view utf8);
