/*
 * Paints the panes' icons with QPainter on transparent pixmaps, so no image files are needed. A
 * catalogue index is turned into a mark, drawn over a sheet, folder or grid and kept in a static
 * array; menu pictures borrow from that strip and from the toolbar pictures. Paging arrows go
 * through an icon engine that chooses its colour at each paint. As all of it rests on QPixmap, it
 * needs a running GUI application and belongs on the GUI thread.
 */
#include "reportconsole/shell/panes/PanePictures.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QPainterPath>
#include <QPolygon>

#include "gui/Looks.h"

namespace reportpanes {

namespace {

// What sets one catalogue picture apart from another. The folder marks and kGrid also choose the
// base under the mark; the others are drawn on a sheet.
enum class Mark { kNone, kClock, kServer, kUser, kRedWarning, kYellowWarning, kCheck, kGrid, kDocument,
                  kFolderPlus, kFolderCross, kFolderPencil, kFolderArrows, kOpenFolder, kKey, kPlain };

// Several indexes share a picture: 1, 6, 11 and 21 all show the clock. Indexes 0, 4, 13, 15 and 24
// have no case and end as kNone, which draws the same bare sheet as kPlain.
Mark MarkOf(int index) {
  switch (index) {
    case 1: case 6: case 11: case 21: return Mark::kClock;
    case 2: case 7: case 12: case 22: return Mark::kServer;
    case 3: case 8: case 14: case 23: return Mark::kUser;
    case 5: return Mark::kRedWarning;
    case 9: return Mark::kYellowWarning;
    case 10: case 20: return Mark::kCheck;
    case 16: return Mark::kFolderPlus;
    case 17: return Mark::kFolderCross;
    case 18: return Mark::kFolderPencil;
    case 19: return Mark::kKey;
    case 25: return Mark::kGrid;
    case 26: return Mark::kDocument;
    case 27: return Mark::kFolderArrows;
    case 28: return Mark::kPlain;
    case 29: return Mark::kOpenFolder;
    default: return Mark::kNone;
  }
}

// Leaves its own pen and brush set on the painter, as Folder and Triangle do, so code that draws
// afterwards has to choose its colours again.
void Sheet(QPainter& p) {
  p.setPen(QColor(90, 90, 90));
  p.setBrush(Qt::white);
  p.drawRect(2, 1, 10, 13);
  p.setPen(QColor(150, 150, 200));
  // Text lines at y 4, 7 and 10.
  for (int y = 4; y <= 10; y += 3) p.drawLine(4, y, 10, y);
}

void Folder(QPainter& p, bool open) {
  p.setPen(QColor(160, 120, 20));
  p.setBrush(QColor(250, 210, 90));
  p.drawRect(1, 4, 12, 9);
  p.drawRect(1, 2, 5, 2);
  // The slanted front flap is painted over the closed body, so it must come last.
  if (open) {
    p.setBrush(QColor(255, 230, 140));
    p.drawPolygon(QPolygon({QPoint(3, 7), QPoint(15, 7), QPoint(13, 13), QPoint(1, 13)}));
  }
}

void Triangle(QPainter& p, const QColor& colour) {
  p.setPen(Qt::black);
  p.setBrush(colour);
  p.drawPolygon(QPolygon({QPoint(11, 7), QPoint(15, 15), QPoint(7, 15)}));
}

// Works in two passes, first the base and then the mark. The order matters: most marks sit in the
// lower right corner and would be covered by the base if drawn first.
QPixmap Draw(int index) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  const Mark mark = MarkOf(index);
  switch (mark) {
    case Mark::kFolderPlus:
    case Mark::kFolderCross:
    case Mark::kFolderPencil:
    case Mark::kFolderArrows:
    case Mark::kOpenFolder: Folder(p, mark == Mark::kOpenFolder); break;
    case Mark::kGrid:
      p.setPen(QColor(0, 110, 0));
      p.setBrush(QColor(190, 240, 190));
      p.drawRect(1, 2, 13, 11);
      // Column lines fall at x 5, 9 and 13, and the row lines below at y 5, 8 and 11.
      for (int x = 5; x < 14; x += 4) p.drawLine(x, 2, x, 13);
      for (int y = 5; y < 13; y += 3) p.drawLine(1, y, 14, y);
      break;
    default: Sheet(p); break;
  }
  switch (mark) {
    case Mark::kClock:
      p.setPen(Qt::black);
      p.setBrush(QColor(120, 170, 255));
      p.drawEllipse(8, 8, 7, 7);
      p.drawLine(11, 11, 11, 9);
      p.drawLine(11, 11, 13, 11);
      break;
    case Mark::kServer:
      p.setPen(Qt::black);
      p.setBrush(QColor(170, 170, 170));
      p.drawRect(9, 6, 6, 9);
      p.drawLine(10, 9, 14, 9);
      break;
    case Mark::kUser:
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(40, 150, 40));
      p.drawEllipse(10, 7, 4, 4);
      p.drawRect(9, 11, 6, 4);
      break;
    case Mark::kRedWarning: Triangle(p, Qt::red); break;
    case Mark::kYellowWarning: Triangle(p, Qt::yellow); break;
    case Mark::kCheck:
      p.setPen(QPen(QColor(0, 160, 0), 2));
      p.drawLine(8, 11, 10, 14);
      p.drawLine(10, 14, 15, 7);
      break;
    case Mark::kFolderPlus:
      p.setPen(QPen(QColor(0, 160, 0), 2));
      p.drawLine(11, 8, 11, 14);
      p.drawLine(8, 11, 14, 11);
      break;
    case Mark::kFolderCross:
      p.setPen(QPen(Qt::red, 2));
      p.drawLine(8, 8, 14, 14);
      p.drawLine(14, 8, 8, 14);
      break;
    case Mark::kFolderPencil:
      p.setPen(QPen(QColor(30, 30, 160), 2));
      p.drawLine(8, 14, 15, 7);
      break;
    case Mark::kFolderArrows:
      // Two arrows in opposite directions: the upper one has its head at the right end, the lower
      // one at the left.
      p.setPen(QPen(QColor(30, 30, 160), 1));
      p.drawLine(4, 8, 11, 8);
      p.drawLine(9, 6, 11, 8);
      p.drawLine(4, 11, 11, 11);
      p.drawLine(4, 11, 6, 13);
      break;
    case Mark::kKey:
      p.setPen(QPen(QColor(200, 150, 0), 2));
      p.drawEllipse(8, 8, 4, 4);
      p.drawLine(12, 12, 15, 15);
      break;
    case Mark::kDocument:
      p.setPen(QPen(QColor(30, 60, 160), 1));
      p.drawLine(4, 3, 10, 3);
      break;
    default: break;
  }
  return pixmap;
}

}  // namespace

// The range test guards the array. A null entry means not drawn yet, so each index is painted on
// its first request and the stored icon is returned after that.
QIcon CatalogueImage(int index) {
  if (index < 0 || index >= 30) return QIcon();
  static QIcon icons[30];
  if (icons[index].isNull()) icons[index] = QIcon(Draw(index));
  return icons[index];
}

namespace {

// Drawn when shown, in the look's colours of the moment: the blue arrows of
// the light looks turn light on the black style's grey.
class PagingArrowEngine : public QIconEngine {
 public:
  explicit PagingArrowEngine(int bitmap) : bitmap_(bitmap) {}
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    // The painter belongs to the caller, so its pen, brush and transform are put back by the
    // restore at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    const QPalette palette = QApplication::palette();
    QColor colour = LegibleOn(QColor(40, 80, 160), palette.color(QPalette::Window), 3.0);
    // Replaces the colour chosen above, so a disabled arrow takes the palette's disabled text
    // colour.
    if (mode == QIcon::Disabled) colour = palette.color(QPalette::Disabled, QPalette::WindowText);
    painter->setBrush(colour);
    // The shapes are laid out on a 16 by 16 grid and stretched to the rectangle: at 32 by 32 the
    // tip (11, 8) lands at (22, 16). Moving before scaling keeps the offset in the caller's units;
    // the other way round, an offset of 10 would become 20.
    painter->translate(rect.topLeft());
    painter->scale(rect.width() / 16.0, rect.height() / 16.0);
    const bool left = bitmap_ == 384 || bitmap_ == 387;
    const QPolygon right({QPoint(5, 3), QPoint(11, 8), QPoint(5, 13)});
    const QPolygon leftward({QPoint(11, 3), QPoint(5, 8), QPoint(11, 13)});
    painter->drawPolygon(left ? leftward : right);
    // First and last get a bar touching the arrow's tip: the left tip is at x 5 and its bar spans
    // 3 to 5, the right tip is at 11 and its bar spans 11 to 13.
    if (bitmap_ == 384) painter->drawRect(3, 3, 2, 10);
    if (bitmap_ == 385) painter->drawRect(11, 3, 2, 10);
    painter->restore();
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    QPixmap pixmap(size);
    // A new QPixmap has undefined content, so it is cleared before the arrow is painted.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return pixmap;
  }
  // QIcon copies its engine through this; the bitmap number is the only state to carry over.
  QIconEngine* clone() const override { return new PagingArrowEngine(bitmap_); }

 private:
  int bitmap_;
};

}  // namespace

// The icon takes ownership of the engine and deletes it.
QIcon PagingArrow(int bitmap) { return QIcon(new PagingArrowEngine(bitmap)); }

// Paints a new picture on each call. An index without a case of its own, 3 among them, gets the
// printer.
QIcon ToolbarPicture(int index) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setPen(QColor(60, 60, 60));
  switch (index) {
    case 0:  // save
      p.setBrush(QColor(60, 90, 170));
      p.drawRect(1, 1, 13, 13);
      p.setBrush(Qt::white);
      p.drawRect(4, 1, 7, 5);
      break;
    case 1:  // calendar
      p.setBrush(Qt::white);
      p.drawRect(1, 2, 13, 12);
      p.setBrush(QColor(200, 40, 40));
      p.drawRect(1, 2, 13, 3);
      break;
    case 4:  // refresh
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(QPen(QColor(0, 130, 0), 2));
      // Angles are in sixteenths of a degree, counted anticlockwise from three o'clock. The arc
      // starts at 60 and runs 300 degrees round to 360, which leaves a gap at the upper right with
      // the arrow head at its start.
      p.drawArc(2, 2, 12, 12, 60 * 16, 300 * 16);
      p.setBrush(QColor(0, 130, 0));
      p.drawPolygon(QPolygon({QPoint(9, 0), QPoint(14, 3), QPoint(9, 6)}));
      break;
    case 5:  // add report
      p.setBrush(Qt::white);
      p.drawRect(2, 1, 10, 13);
      p.setPen(QPen(QColor(0, 140, 0), 2));
      p.drawLine(12, 8, 12, 15);
      p.drawLine(9, 11, 15, 11);
      break;
    case 6:  // find
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(QPen(QColor(40, 40, 40), 2));
      p.drawEllipse(2, 2, 8, 8);
      p.drawLine(9, 9, 14, 14);
      break;
    case 2:  // printer
    default:
      p.setBrush(QColor(200, 200, 200));
      p.drawRect(1, 6, 13, 6);
      p.setBrush(Qt::white);
      p.drawRect(4, 1, 7, 5);
      p.drawRect(4, 10, 7, 5);
      break;
  }
  return QIcon(pixmap);
}

QPixmap FunnelPicture() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QColor(30, 60, 120));
  p.setBrush(QColor(90, 150, 230));
  p.drawPolygon(QPolygon({QPoint(2, 4), QPoint(30, 4), QPoint(19, 16), QPoint(19, 28), QPoint(13, 24),
                          QPoint(13, 16)}));
  return pixmap;
}

// Looks the command up in the table and paints its picture anew each time; a command not in the
// table gives an empty icon.
QIcon FileTypePicture(int command) {
  struct Type {
    int command;
    const char* label;
    QColor colour;
  };
  static const Type kTypes[] = {{32891, "PDF", {200, 30, 30}},
                                {32782, "DOC", {40, 90, 180}},
                                {32783, "HTM", {220, 110, 20}},
                                {32784, "CSV", {30, 130, 60}},
                                {32785, "TXT", {100, 100, 100}}};
  for (const Type& type : kTypes) {
    if (type.command != command) continue;
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    // A sheet with a folded corner and a band naming the type.
    p.setPen(QColor(110, 110, 110));
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygon({QPoint(2, 0), QPoint(10, 0), QPoint(13, 3), QPoint(13, 15), QPoint(2, 15)}));
    p.setPen(Qt::NoPen);
    p.setBrush(type.colour);
    // The band runs the full 16 pixels, past the sheet's edges at 2 and 13, to make room for three
    // letters.
    p.drawRect(0, 7, 16, 7);
    QFont font;
    // A size in pixels keeps the label inside the 7 pixel band whatever the screen's dots per
    // inch.
    font.setPixelSize(6);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 7, 16, 7), Qt::AlignCenter, QString::fromLatin1(type.label));
    return QIcon(pixmap);
  }
  return QIcon();
}

// Commands either reuse a toolbar or catalogue picture and return at once, or paint on the pixmap
// made here and leave the switch with break, which reaches the return at the end.
QIcon MenuPicture(int command) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  switch (command) {
    case 32801:  // Create Custom Reports
      return ToolbarPicture(5);
    case 32796: case 32840: case 32889:  // the deletions
      Sheet(p);
      p.setPen(QPen(QColor(200, 30, 30), 2));
      p.drawLine(8, 8, 14, 14);
      p.drawLine(14, 8, 8, 14);
      break;
    case 32852:  // Print Preview
      Sheet(p);
      p.setPen(QPen(QColor(40, 40, 40), 2));
      p.drawEllipse(7, 7, 5, 5);
      p.drawLine(11, 11, 14, 14);
      break;
    case 32854: return ToolbarPicture(2);
    case 32789: return ToolbarPicture(4);
    case 32876: case 32877: case 32878: case 32881: case 32874: case 32808: case 32809: case 32810: case 32882: {
      // Nine commands share four catalogue pictures: 32876 and 32808 take 26, 32877 and 32809 take
      // 3, 32878 and 32810 take 2. The remaining 32881, 32874 and 32882 take 1, the clock.
      const int index = command == 32876 || command == 32808 ? 26 : command == 32877 || command == 32809 ? 3
                        : command == 32878 || command == 32810 ? 2 : 1;
      return CatalogueImage(index);
    }
    case 32826:  // Report View Settings
      p.setPen(QPen(QColor(70, 70, 70), 2));
      p.drawEllipse(4, 4, 8, 8);
      p.drawLine(8, 1, 8, 3);
      p.drawLine(1, 8, 3, 8);
      p.drawLine(13, 8, 15, 8);
      p.drawLine(8, 13, 8, 15);
      break;
    case 32798:  // Help
    case 57664:  // About
      p.setPen(Qt::NoPen);
      p.setBrush(command == 32798 ? QColor(40, 90, 180) : QColor(30, 130, 60));
      p.drawEllipse(1, 1, 14, 14);
      p.setPen(Qt::white);
      {
        // The braces end the font's scope here; without them the later case labels would jump past
        // its initialisation, which C++ does not allow.
        QFont font;
        font.setPixelSize(11);
        font.setBold(true);
        p.setFont(font);
      }
      p.drawText(QRect(1, 1, 14, 14), Qt::AlignCenter, command == 32798 ? QStringLiteral("?") : QStringLiteral("i"));
      break;
    case 32856:  // Software Homepage
      p.setPen(QPen(QColor(40, 90, 180), 1.5));
      p.setBrush(QColor(200, 225, 250));
      p.drawEllipse(1, 1, 14, 14);
      p.drawLine(1, 8, 15, 8);
      // The narrow ellipse inside the circle reads as a globe's meridians, with the line above as
      // its equator.
      p.drawEllipse(5, 1, 6, 14);
      break;
    case 32855:  // Settings Console
      p.setPen(QColor(60, 60, 60));
      p.setBrush(QColor(200, 215, 235));
      p.drawRect(1, 2, 14, 10);
      p.drawLine(5, 14, 11, 14);
      break;
    case 32893:  // Archive Data
    case 32894:  // Import Data
    case 109:    // Configure Database
      p.setPen(QColor(60, 60, 60));
      // The three commands share one cylinder and differ only in its fill colour.
      p.setBrush(command == 32893 ? QColor(210, 180, 120) : command == 32894 ? QColor(150, 200, 150)
                                                                              : QColor(170, 190, 220));
      p.drawRect(3, 4, 10, 10);
      // Drawn after the body so that the ellipse covers its top edge and forms the lid.
      p.drawEllipse(3, 1, 10, 5);
      break;
    default: return QIcon();
  }
  return QIcon(pixmap);
}

}  // namespace reportpanes
