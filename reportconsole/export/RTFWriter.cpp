/*
 * Writes an RTF document as a stream of control words. Open resets the formats, fills the font and
 * colour tables and writes the header, page and section setup; paragraphs and table rows follow,
 * and Close ends the group the header opened. The public format structs are the shared state: a
 * caller changes them between calls, and each write turns their current values into words. A table
 * row goes BeginTableRow, DefineCell per cell, then the cells' paragraphs with EndCell after each,
 * then EndTableRow. Every write passes through Emit.
 */
#include "reportconsole/export/RTFWriter.h"

#include <cerrno>
#include <charconv>
#include <cstdint>

#include "reportconsole/shell/ConsoleUtilities.h"

namespace {

// Goes into the info group unescaped, so it must not contain a brace or a backslash.
constexpr const char* kCompany = "Varnel";

// The number after "\f" in an entry is what a paragraph's font field selects, so font 1 is Arial
// here. SetFontTable replaces the whole list and its numbers.
const char* const kDefaultFonts[] = {
    "{\\f0\\froman\\fcharset0\\cpg1252 Times New Roman}", "{\\f1\\fswiss\\fcharset0\\cpg1252 Arial}",
    "{\\f2\\fmodern\\fcharset0\\cpg1252 Courier New}",   "{\\f3\\fscript\\fcharset0\\cpg1252 Cursive}",
    "{\\f4\\fdecor\\fcharset0\\cpg1252 Old English}",    "{\\f5\\ftech\\fcharset0\\cpg1252 Symbol}",
    "{\\f6\\fbidi\\fcharset0\\cpg1252 Miriam}",
};

// Colours are selected by position, counted from 0: colour 1 is red and 7 is white. Inserting an
// entry would shift the ones after it. The semicolon ends an entry.
const char* const kDefaultColours[] = {
    "\\red0\\green0\\blue0;",       "\\red255\\green0\\blue0;",     "\\red0\\green255\\blue0;",
    "\\red0\\green0\\blue255;",     "\\red255\\green255\\blue0;",   "\\red255\\green0\\blue255;",
    "\\red0\\green255\\blue255;",   "\\red255\\green255\\blue255;", "\\red128\\green0\\blue0;",
    "\\red0\\green128\\blue0;",     "\\red0\\green0\\blue128;",     "\\red128\\green128\\blue0;",
    "\\red128\\green0\\blue128;",   "\\red0\\green128\\blue128;",   "\\red128\\green128\\blue128;",
};

// The border style is the index into this list, so the order is part of the interface: style 3 is
// "\brdrdb".
const char* const kBorderWords[] = {
    "\\brdrs",      "\\brdrth",     "\\brdrsh",      "\\brdrdb",         "\\brdrdot",     "\\brdrdash",
    "\\brdrhair",   "\\brdrinset",  "\\brdrdashsm",  "\\brdrdashd",      "\\brdrdashdd",  "\\brdroutset",
    "\\brdrtriple", "\\brdrwavy",   "\\brdrwavydb",  "\\brdrdashdotstr", "\\brdremboss",  "\\brdrengrave",
};

// Stored without their prefix because paragraphs and cells use different ones; GetShadingWord adds
// it. Entry 0 is empty and stands for no pattern.
const char* const kShadingWords[] = {
    "",          "horiz",   "vert",      "fdiag",     "bdiag",     "cross",     "dcross",
    "dkhoriz",   "dkvert",  "dkfdiag",   "dkbdiag",   "dkcross",   "dkdcross",
};

// Entry 0 is a real word, so underline 0 actively switches underlining off.
const char* const kUnderlineWords[] = {
    "\\ulnone",    "\\ul",        "\\uld",         "\\uldash",      "\\uldashd",  "\\uldashdd",
    "\\uldb",      "\\ulhwave",   "\\ulldash",     "\\ulth",        "\\ulthd",    "\\ulthdash",
    "\\ulthdashd", "\\ulthdashdd", "\\ulthldash",  "\\ululdbwave",  "\\ulw",      "\\ulwave",
};

// Word number `value` of a list, nothing for a value outside it.
template <size_t N>
const char* Pick(const char* const (&words)[N], int value) {
  // The empty string instead of a null pointer lets callers append the result, or test its first
  // character, without a check.
  return value >= 0 && static_cast<size_t>(value) < N ? words[value] : "";
}

// to_chars ignores the locale, so no grouping marks can get into a control word. Sixteen bytes
// hold the longest 32-bit value, "-2147483648".
void AppendInt(std::string& out, int value) {
  char digits[16];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  (void)ec;
  out.append(digits, end);
}

// word, then the number: "\fi" 0 gives "\fi0".
void Word(std::string& out, const char* word, int value) {
  // No space follows the number. The backslash of the next control word ends it, so a caller that
  // writes text next must add the delimiter itself.
  out += word;
  AppendInt(out, value);
}

// Splits at ";" skipping empty items, as the lists are written.
template <typename F>
void ForEachItem(std::string_view list, F&& f) {
  size_t start = 0;
  // The comparison includes the end of the list, and the step past the last item then leaves the
  // loop. "a;;b;" gives a and b.
  while (start <= list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string_view::npos) end = list.size();
    if (end > start) f(list.substr(start, end - start));
    start = end + 1;
  }
}

// UTF-8 to UTF-16 units; a byte that starts no valid sequence is U+FFFD.
template <typename F>
void ForEachUnit(std::string_view utf8, F&& f) {
  size_t i = 0;
  while (i < utf8.size()) {
    const unsigned char b = static_cast<unsigned char>(utf8[i]);
    // The top bits of the first byte tell how many bytes follow: 110 one, 1110 two, 11110 three. A
    // continuation byte in first place, or 0xF8 and above, gives -1 and is treated as invalid.
    const int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    char32_t cp = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    bool ok = extra >= 0 && i + static_cast<size_t>(extra) < utf8.size();
    for (int k = 1; ok && k <= extra; ++k) {
      const unsigned char c = static_cast<unsigned char>(utf8[i + static_cast<size_t>(k)]);
      if ((c >> 6) != 2) ok = false;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (!ok || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      f(char16_t{0xFFFD});
      // Steps over one byte, not the whole failed sequence, so good text after it survives: E2 82
      // 41 gives U+FFFD twice and then "A".
      ++i;
      continue;
    }
    i += static_cast<size_t>(extra) + 1;
    if (cp >= 0x10000) {
      // RTF escapes work in 16-bit units, so a character beyond U+FFFF is passed on as two:
      // U+1F4C1 gives D83D and DCC1.
      cp -= 0x10000;
      f(static_cast<char16_t>(0xD800 + (cp >> 10)));
      f(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      f(static_cast<char16_t>(cp));
    }
  }
}

void AppendUnitEscape(std::string& out, char16_t unit) {
  out += "\\u";
  // RTF takes the number as a signed 16-bit value: U+FFFD is written as -3, U+00E9 as 233.
  AppendInt(out, static_cast<int16_t>(unit));
  out += "  ";
}

}  // namespace

std::string MakeRtfText(std::string_view utf8) { return EscapeRtfText(utf8); }

std::string MakeRtfPlainText(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() + 8);
  ForEachUnit(utf8, [&](char16_t unit) {
    if (unit == u'\\' || unit == u'{' || unit == u'}') {
      out += '\\';
      out += static_cast<char>(unit);
    } else if (unit >= 0x20 && unit < 0x7F) {
      out += static_cast<char>(unit);
    } else {
      AppendUnitEscape(out, unit);
    }
  });
  return out;
}

CRTFWriter::CRTFWriter() = default;
CRTFWriter::~CRTFWriter() = default;

std::string CRTFWriter::GetBorderWord(int style) { return Pick(kBorderWords, style); }

std::string CRTFWriter::GetShadingWord(int pattern, bool cellForm) {
  const char* word = Pick(kShadingWords, pattern);
  // A prefix without a pattern would be a different control word, so pattern 0 and numbers outside
  // the list give nothing. Pattern 7 gives "\clbgdkhoriz" for a cell and "\bgdkhoriz" for a
  // paragraph.
  if (*word == '\0') return {};
  return std::string(cellForm ? "\\clbg" : "\\bg") + word;
}

// Open calls this first, so format values a caller assigned before Open do not survive it.
void CRTFWriter::SetDefaults() {
  fontTable_.clear();
  for (const char* font : kDefaultFonts) fontTable_ += font;
  colourTable_.clear();
  for (const char* colour : kDefaultColours) colourTable_ += colour;
  SetDefaultFormats();
}

void CRTFWriter::SetDefaultFormats() {
  page = ST_RTF_PAGE{};
  section = ST_RTF_SECTION{};
  paragraph = ST_RTF_PARAGRAPH{};
  row = ST_RTF_ROW{};
  cell = ST_RTF_CELL{};
}

// Numbering starts at 1: "Arial;Courier New" makes Arial font 1 and Courier New font 2. Names are
// inserted as given, without escaping.
void CRTFWriter::SetFontTable(std::string_view fonts) {
  fontTable_.clear();
  int n = 0;
  ForEachItem(fonts, [&](std::string_view name) {
    fontTable_ += "{\\f";
    AppendInt(fontTable_, ++n);
    fontTable_ += "\\fnil\\fcharset0\\cpg1252 ";
    fontTable_ += name;
    fontTable_ += '}';
  });
}

// Takes the components one by one in the order red, green, blue: "255;0;0;0;0;255" gives red as
// colour 0 and blue as colour 1. Empty items are skipped, so a zero has to be written as 0, or the
// later components move up.
void CRTFWriter::SetColorTable(std::string_view colours) {
  colourTable_.clear();
  int k = 0;
  ForEachItem(colours, [&](std::string_view value) {
    static const char* const kWords[] = {"\\red", "\\green", "\\blue"};
    colourTable_ += kWords[k];
    colourTable_ += value;
    if (k == 2) colourTable_ += ';';
    k = (k + 1) % 3;
  });
}

// Turns "\n" into CR LF, so the callers write bare newlines. The member buffer is reused from call
// to call to save allocations, and its content counts just for the current write. Without an open
// file nothing is written and the answer is false.
bool CRTFWriter::Emit(std::string_view out) {
  if (!file_.IsOpen()) return false;
  std::string& bytes = buffer_;
  bytes.clear();
  bytes.reserve(out.size() + 16);
  for (char c : out) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  return file_.Write(bytes);
}

int CRTFWriter::Open(const char* fonts, const std::string& path, const char* colours) {
  int result = kRtfOk;
  SetDefaults();
  // A null or empty list keeps the default table. Both tables have to be ready before the header
  // is written, because that is where they go into the file.
  if (fonts != nullptr && *fonts != '\0') SetFontTable(fonts);
  if (colours != nullptr && *colours != '\0') SetColorTable(colours);
  if (!file_.Open(path)) return kRtfOpenFailed;
  // A short write does not stop the opening or close the file, and a page setup failure replaces
  // the code of a header failure.
  if (!WriteDocumentHeader()) result = kRtfHeaderShort;
  if (!WritePageSetup()) result = kRtfPageSetupShort;
  WriteSectionSetup();
  return result;
}

int CRTFWriter::Close() {
  if (!file_.IsOpen()) return EBADF;
  // The brace closes the group that WriteDocumentHeader opened; a reader needs it to see the
  // document as complete.
  Emit("\n\\par}");
  if (file_.Close()) return kRtfOk;
  // A failed close that left no error number is reported as EIO, so a failure cannot pass for
  // success.
  return file_.LastErrno() != 0 ? file_.LastErrno() : EIO;
}

bool CRTFWriter::WriteDocumentHeader() {
  // The first brace stays open for the whole document. Changing the font or colour table after
  // this call no longer affects the file.
  std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl";
  out += fontTable_;
  out += "}{\\colortbl";
  out += colourTable_;
  // The "\*" tells a reader that does not know the group to skip it instead of showing its text.
  out += "}{\\*\\generator rtflib ver. 1.0;}";
  out += "\n{\\info{\\author rtflib ver. 1.0}{\\company ";
  out += kCompany;
  out += "}}";
  return Emit(out);
}

bool CRTFWriter::WritePageSetup() {
  std::string out;
  Word(out, "\\viewkind", page.viewKind);
  Word(out, "\\viewscale", page.viewScale);
  // Page sizes and margins are in twips, 1440 to the inch, so a width of 12240 is 8.5 inches.
  Word(out, "\\paperw", page.paperWidth);
  Word(out, "\\paperh", page.paperHeight);
  Word(out, "\\margl", page.marginLeft);
  Word(out, "\\margr", page.marginRight);
  Word(out, "\\margt", page.marginTop);
  Word(out, "\\margb", page.marginBottom);
  Word(out, "\\gutter", page.gutter);
  if (page.facingPages) out += "\\facingp";
  if (page.annotationProtection) out += "\\annotprot";
  return Emit(out);
}

bool CRTFWriter::WriteSectionSetup() {
  static const char* const kBreakWords[] = {"\\sbknone", "\\sbkcol", "\\sbkpage", "\\sbkeven", "\\sbkodd"};
  std::string out = "\n";
  // "\sect" ends the section before it, and "\sectd" clears inherited section settings, so both
  // come before the values below.
  if (section.newSection) out += "\\sect";
  if (section.sectionDefaults) out += "\\sectd";
  if (section.pageNumberPosition) {
    Word(out, "\\pgnx", section.pageNumberX);
    Word(out, "\\pgny", section.pageNumberY);
  }
  out += Pick(kBreakWords, section.breakKind);
  // Here columns is a switch, and columnCount holds the number of columns.
  if (section.columns == 1) {
    Word(out, "\\cols", section.columnCount);
    Word(out, "\\colsx", section.columnSpacing);
    if (section.lineBetweenColumns) out += "\\linebetcol";
  }
  Word(out, "\\pgwsxn", section.pageWidth);
  Word(out, "\\pghsxn", section.pageHeight);
  Word(out, "\\marglsxn", section.marginLeft);
  Word(out, "\\margrsxn", section.marginRight);
  Word(out, "\\margtsxn", section.marginTop);
  Word(out, "\\margbsxn", section.marginBottom);
  Word(out, "\\guttersxn", section.gutter);
  Word(out, "\\headery", section.headerY);
  Word(out, "\\footery", section.footerY);
  return Emit(out);
}

// The text goes into the file as it is, so a caller escapes it first. It is cleared after the
// write so that a later WriteFormattedParagraph does not repeat it, while newParagraph and the
// other format fields keep their values.
int CRTFWriter::WriteParagraph(std::string_view text, bool newParagraph) {
  paragraph.text.assign(text);
  paragraph.newParagraph = newParagraph;
  const bool written = WriteFormattedParagraph();
  paragraph.text.clear();
  return written ? kRtfOk : kRtfParagraphShort;
}

bool CRTFWriter::WriteFormattedParagraph() {
  const ST_RTF_PARAGRAPH& p = paragraph;
  std::string out;
  // This shortcut continues the current paragraph: a tab and the text, with the other format
  // fields ignored.
  if (p.tabText) {
    out = "\\tab ";
    out += p.text;
    return Emit(out);
  }
  static const char* const kParagraphBreaks[] = {"", "\\page", "\\column", "\\line"};
  static const char* const kAlignments[] = {"\\ql", "\\qc", "\\qr", "\\qj"};
  static const char* const kTabKinds[] = {"", "\\tqc", "\\tqr", "\\tqdec"};
  static const char* const kTabLeaders[] = {"", "\\tldot", "\\tlmdot", "\\tlhyph", "\\tlul", "\\tlth", "\\tleq"};
  static const char* const kBorderSides[] = {"", "\\brdrt", "\\brdrb", "\\brdrl", "\\brdrr", "\\box"};
  out.reserve(p.text.size() + 400);
  out += '\n';
  // Ends the paragraph before this one. Without it the text runs on in the same line, which is how
  // WriteReportHeader puts a value after its label.
  if (p.newParagraph) out += "\\par";
  if (p.reset) out += "\\pard";
  out += p.inTable ? "\\intbl" : "\\plain";
  out += Pick(kParagraphBreaks, p.breakKind);
  out += Pick(kAlignments, p.alignment);
  // The kind and the leader describe the tab stop that follows, so they have to stand before
  // "\tx".
  if (p.tabStop == 1) {
    out += Pick(kTabKinds, p.tabKind);
    out += Pick(kTabLeaders, p.tabLeader);
    Word(out, "\\tx", p.tabPosition);
  }
  if (p.numbering == 1) {
    Word(out, "{\\*\\pn\\pnlvl", p.numberingLevel);
    Word(out, "\\pnsp", p.numberingIndent);
    out += "\\pntxtb ";
    out += static_cast<char>(p.bullet);
    out += '}';
  }
  if (p.border.present == 1) {
    out += Pick(kBorderSides, p.border.side);
    out += Pick(kBorderWords, p.border.style);
    Word(out, "\\brdrw", p.border.width);
    Word(out, "\\brsp", p.border.spacing);
    Word(out, "\\brdrcf", p.border.colour);
  }
  if (p.shading.present == 1) {
    Word(out, "\\shading", p.shading.intensity);
    out += GetShadingWord(p.shading.pattern, false);
    Word(out, "\\cfpat", p.shading.foreground);
    Word(out, "\\cbpat", p.shading.background);
  }
  Word(out, "\\fi", p.firstIndent);
  Word(out, "\\li", p.leftIndent);
  Word(out, "\\ri", p.rightIndent);
  Word(out, "\\sb", p.spaceBefore);
  Word(out, "\\sa", p.spaceAfter);
  Word(out, "\\sl", p.lineSpacing);
  const ST_RTF_CHARACTER& c = p.character;
  Word(out, "\\animtext", c.animation);
  Word(out, "\\expndtw", c.spacing);
  Word(out, "\\kerning", c.kerning);
  Word(out, "\\charscalex", c.scaleX);
  Word(out, "\\f", c.font);
  // The size counts half points: 24 is 12 points.
  Word(out, "\\fs", c.size);
  Word(out, "\\cf", c.colour);
  // The off forms are written out because character settings carry on from the text before, and
  // "\plain" is left out inside a table.
  out += c.bold ? "\\b" : "\\b0";
  out += c.caps ? "\\caps" : "\\caps0";
  out += c.doubleStrike ? "\\striked1" : "\\striked0";
  if (c.emboss) out += "\\embo";
  if (c.imprint) out += "\\impr";
  out += c.italic ? "\\i" : "\\i0";
  out += c.outline ? "\\outl" : "\\outl0";
  out += c.shadow ? "\\shad" : "\\shad0";
  out += c.smallCaps ? "\\scaps" : "\\scaps0";
  out += c.strike ? "\\strike" : "\\strike0";
  if (c.subscript) out += "\\sub";
  if (c.superscript) out += "\\super";
  out += Pick(kUnderlineWords, c.underline);
  out += ' ';
  out += p.text;
  return Emit(out);
}

int CRTFWriter::BeginTableRow() {
  static const char* const kRowAlignments[] = {"\\trql", "\\trqc", "\\trqr"};
  // "\trowd" clears the previous row's definition, so the row's cells have to be defined again
  // after it.
  std::string out = "\n\\trowd\\trgaph115";
  out += Pick(kRowAlignments, row.alignment);
  Word(out, "\\trleft", row.left);
  Word(out, "\\trrh", row.height);
  Word(out, "\\trpaddb", row.paddingBottom);
  // The unit 3 marks the padding as twips; the other three sides get theirs the same way.
  out += "\\trpaddfb3";
  Word(out, "\\trpaddl", row.paddingLeft);
  out += "\\trpaddfl3";
  Word(out, "\\trpaddr", row.paddingRight);
  out += "\\trpaddfr3";
  Word(out, "\\trpaddt", row.paddingTop);
  out += "\\trpaddft3";
  return Emit(out) ? kRtfOk : kRtfTableShort;
}

// The cell formats are read at the time of the call, so they are set before each cell. The edge is
// a position in the row, not a width: cells of 2000 and 3000 twips have edges 2000 and 5000.
int CRTFWriter::DefineCell(int rightEdge) {
  static const char* const kVertical[] = {"\\clvertalt", "\\clvertalc", "\\clvertalb"};
  static const char* const kDirections[] = {"\\cltxlrtb", "\\cltxtbrl", "\\cltxbtlr", "\\cltxlrtbv", "\\cltxtbrlv"};
  std::string out = "\n\\tcelld";
  out += Pick(kVertical, cell.verticalAlignment);
  out += Pick(kDirections, cell.textDirection);
  const auto side = [&out](const ST_RTF_BORDER& border, const char* sideWord) {
    if (border.present != 1) return;
    out += sideWord;
    out += Pick(kBorderWords, border.style);
    Word(out, "\\brdrw", border.width);
    Word(out, "\\brsp", border.spacing);
    Word(out, "\\brdrcf", border.colour);
  };
  side(cell.bottom, "\\clbrdrb");
  side(cell.left, "\\clbrdrl");
  side(cell.right, "\\clbrdrr");
  side(cell.top, "\\clbrdrt");
  if (cell.shading.present == 1) {
    out += GetShadingWord(cell.shading.pattern, true);
    Word(out, "\\clshdgn", cell.shading.intensity);
    Word(out, "\\clcfpat", cell.shading.foreground);
    Word(out, "\\clcbpat", cell.shading.background);
  }
  // "\cellx" completes the definition, so the borders and shading have to come before it.
  Word(out, "\\cellx", rightEdge);
  return Emit(out) ? kRtfOk : kRtfTableShort;
}

int CRTFWriter::EndCell() { return Emit("\n\\cell ") ? kRtfOk : kRtfTableShort; }

// "\row" closes the row, and "\pard" drops the table setting so that the text after it does not
// fall into the table.
int CRTFWriter::EndTableRow() { return Emit("\n\\trgaph115\\row\\pard") ? kRtfOk : kRtfTableShort; }

int CRTFWriter::WriteReportHeader(const ST_REPORT_HEADER& header, const std::string& createdOn,
                                  const std::string& makerAddress) {
  // These settings stay in the paragraph after the call. Text written later is italic as well,
  // unless the caller resets the format.
  paragraph.tabStop = 1;
  paragraph.tabKind = 2;  // \tqr
  paragraph.tabLeader = 0;
  paragraph.tabPosition = 720;
  paragraph.character.italic = true;

  int result = kRtfOk;
  const auto line = [&](const std::string& text, bool newParagraph) {
    const int r = WriteParagraph(text, newParagraph);
    // Keeps the first failure but goes on writing, so the result tells that some line failed, not
    // which one.
    if (r != kRtfOk && result == kRtfOk) result = r;
  };
  const auto empty = [&](int count) {
    for (int i = 0; i < count; ++i) line("", true);
  };
  const auto slashed = [](std::string value) {
    for (char& c : value) {
      if (c == '\\') c = '/';
    }
    return value;
  };

  line(MakeRtfPlainText("VarnelAuditor for File Server : " + makerAddress), true);
  empty(1);
  line(MakeRtfPlainText("Creation Time: " + createdOn), true);
  empty(1);
  const std::pair<const char*, std::string> items[] = {
      {"Report Title: ", header.title},
      {"Description: ", header.description},
      {"Generated on: ", header.generatedOn},
      {"Generated by: ", header.generatedBy},
      {"Time Span: ", header.timeSpan},
      {"File Server: ", slashed(header.fileServer)},
      {"User: ", slashed(header.user)},
      {"Directory: ", slashed(header.directory)},
      {"File Mask: ", slashed(header.fileName)},
      {"Process: ", slashed(header.process)},
      {"Event: ", header.event},
  };
  for (const auto& [label, value] : items) {
    // Labels are fixed text without RTF characters and go in as they are, while values are
    // escaped. An empty value still leaves its label in the report.
    line(label, true);
    line(MakeRtfPlainText(value), false);
    empty(1);
  }
  empty(1);
  line("Reviewed by: _________________", true);
  empty(2);
  line("Reviewed date: __________________", true);
  empty(2);
  line("Signature: ____________________", true);
  empty(4);
  return result;
}
