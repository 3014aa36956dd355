#pragma once
// Pictures drawn by the program itself: header, About picture, application icon.
#include <QIcon>
#include <QPixmap>

QPixmap HeaderPicture(int width, int height);
QPixmap AboutPicture(int width, int height);
QIcon ApplicationIcon();
// The icon the desktop knows the program by (from the installed icon theme), else ApplicationIcon().
QIcon ProgramIcon();
// A small globe: the button that opens the maker's home page.
QIcon WebButtonIcon();
