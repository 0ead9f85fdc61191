#pragma once
// The panes' small pictures, drawn once: the catalogue's strip of thirty
// 16x16 images, the paging arrows, the toolbar pictures and the funnel.
#include <QIcon>
#include <QPixmap>

namespace reportpanes {

// Index 0 to 29 of the catalogue strip; an empty icon outside it.
QIcon CatalogueImage(int index);
// The arrows of bitmaps 384 (first), 385 (last), 386 (next), 387 (previous).
QIcon PagingArrow(int bitmap);
// Toolbar pictures: 0 save, 1 calendar, 2 printer, 3 print preview,
// 4 refresh, 5 add report, 6 find.
QIcon ToolbarPicture(int index);
// The filter bar's funnel, 32x32.
QPixmap FunnelPicture();
// The picture beside a frame command in the menus; an empty icon for a
// command without one.
QIcon MenuPicture(int command);
// The file-type pictures of the Save as commands: 32891 PDF, 32782 Word,
// 32783 HTML, 32784 CSV, 32785 text.
QIcon FileTypePicture(int command);

}  // namespace reportpanes
