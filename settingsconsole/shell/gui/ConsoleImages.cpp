/*
 * Paints small tiles on demand from a table keyed by strip index, and maps menu commands to such
 * indexes. The two tables are tied by number only: each index in the command table has a tile now,
 * and a new one without a tile would show a plain coloured square.
 */
#include "settingsconsole/shell/gui/ConsoleImages.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include <map>

namespace {

struct Tile {
  QColor colour;
  const char* sign;
};

// Strip indexes the menus and the tree use.
const std::map<int, Tile>& Tiles() {
  static const std::map<int, Tile> tiles = {
      {6, {{64, 128, 64}, "U"}},    {10, {{128, 64, 160}, "P"}},  {14, {{40, 90, 170}, "F"}},
      {15, {{150, 110, 40}, "B"}},  {16, {{120, 70, 40}, "A"}},   {22, {{0, 130, 130}, "Q"}},
      {26, {{190, 60, 60}, "R"}},   {27, {{210, 140, 0}, "M"}},   {57, {{60, 110, 190}, "i"}},
      {58, {{30, 120, 200}, "W"}},  {60, {{60, 110, 190}, "?"}},  {62, {{40, 150, 60}, "+"}},
      {63, {{30, 60, 140}, "S"}},   {64, {{20, 70, 150}, "V"}},   {65, {{190, 50, 50}, "-"}},
      {66, {{40, 150, 60}, ">"}},   {67, {{190, 50, 50}, "#"}},   {70, {{40, 150, 60}, "+"}},
      {71, {{0, 140, 150}, "@"}},   {72, {{90, 90, 90}, "i"}},    {73, {{220, 120, 0}, "^"}},
      {81, {{190, 50, 50}, "x"}},   {82, {{110, 90, 170}, "/"}},  {83, {{130, 60, 150}, "R"}},
      {92, {{30, 100, 190}, "W"}},  {93, {{20, 140, 120}, "N"}},
  };
  return tiles;
}

}  // namespace

// An unlisted index gets no sign and a hue made from its number: 11 gives 407 % 360 = 47. The
// index must not be negative, since the hue would be too, so callers have to sort out the -1 of
// MenuImageOfCommand first.
QPixmap ConsoleImage(int index) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  const auto it = Tiles().find(index);
  const Tile tile = it != Tiles().end() ? it->second : Tile{QColor::fromHsv((index * 37) % 360, 160, 170), ""};
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  // The half-pixel inset puts the one-pixel outline on pixel centres, so it stays sharp and inside
  // the pixmap.
  path.addRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
  painter.fillPath(path, tile.colour);
  painter.setPen(tile.colour.darker(150));
  painter.drawPath(path);
  QFont font("DejaVu Sans");
  font.setPixelSize(11);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString::fromLatin1(tile.sign));
  return pixmap;
}

int MenuImageOfCommand(int commandId) {
  static const std::map<int, int> images = {
      {32787, 70}, {32788, 65}, {32789, 66}, {32790, 67}, {32791, 72}, {32792, 71},
      {32794, 73}, {32800, 83}, {32828, 58}, {32837, 63}, {32846, 16}, {32853, 82},
      {32854, 92}, {32856, 93}, {32857, 81}, {57664, 57}, {57670, 60}, {32834, 62},
  };
  const auto it = images.find(commandId);
  return it == images.end() ? -1 : it->second;
}
