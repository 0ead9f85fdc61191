/*
 * Builds formatted text from two calls that share the editor's current character format:
 * ToggleBold changes its weight, and InsertText writes the next piece with it.
 */
#include "dbwizard_widgets/RichEditCtrlFS.h"

#include <QTextBlock>
#include <QTextCursor>

namespace {

enum class Boldness { kAllBold, kAllPlain, kMixed };

Boldness SelectionBoldness(const QTextCursor& cursor) {
  const int start = cursor.selectionStart(), end = cursor.selectionEnd();
  bool bold = false, plain = false;
  for (QTextBlock block = cursor.document()->findBlock(start); block.isValid() && block.position() < end;
       block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      // Both ranges exclude their end. With 5 to 10 selected, a fragment from 0 to 5 only touches
      // the selection and is skipped, while one from 4 to 6 counts.
      if (fragment.position() + fragment.length() <= start || fragment.position() >= end) continue;
      (fragment.charFormat().fontWeight() >= QFont::Bold ? bold : plain) = true;
    }
  }
  if (bold && plain) return Boldness::kMixed;
  // A selection without any text fragment, such as an empty paragraph, counts as plain and so is
  // made bold.
  return bold ? Boldness::kAllBold : Boldness::kAllPlain;
}

}  // namespace

CRichEditCtrlFS::CRichEditCtrlFS(QWidget* parent) : QTextEdit(parent) { setAcceptRichText(false); }

void CRichEditCtrlFS::InsertText(const QString& text) {
  QTextCursor cursor = textCursor();
  cursor.insertText(text, currentCharFormat());
  // textCursor() hands out a copy; setting it back leaves the caret behind the new text with
  // nothing selected.
  setTextCursor(cursor);
}

void CRichEditCtrlFS::ToggleBold() {
  QTextCursor cursor = textCursor();
  QTextCharFormat format;
  if (!cursor.hasSelection()) {
    format.setFontWeight(currentCharFormat().fontWeight() >= QFont::Bold ? QFont::Normal : QFont::Bold);
  } else {
    format.setFontWeight(SelectionBoldness(cursor) == Boldness::kAllBold ? QFont::Normal : QFont::Bold);
  }
  // The format holds nothing but a weight, so merging keeps font, size and colour.
  mergeCurrentCharFormat(format);
}
