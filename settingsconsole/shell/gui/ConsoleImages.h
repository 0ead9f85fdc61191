#pragma once
// The console's 16x16 menu and tree images by their index in the picture
// strip 433, drawn by the program: a coloured tile with a sign, so that each
// command keeps one recognisable picture in every look.
#include <QIcon>
#include <QPixmap>

QPixmap ConsoleImage(int index);
inline QIcon ConsoleIcon(int index) { return QIcon(ConsoleImage(index)); }
// The strip index of a menu command's image; -1 for a command without one.
int MenuImageOfCommand(int commandId);
