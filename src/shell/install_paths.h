#pragma once
// Finding the program's files both in the build folder and in an installed tree.
#include <QLocale>
#include <QString>

#include "shell/install_layout.h"

// The help page: beside the program (a build folder), else in the data folder of the tree the program is
// installed in, else in the XDG data folders. When none has it, the path beside the program.
// With a German `locale` the first of these folders that holds a page gives its German one where it has it.
QString LocateHelpFile(const QString& programDir, const QLocale& locale = QLocale::system());

// True when `programPath` is an installed Zelvo: its tree holds the desktop entry and it is the program
// that PATH finds under the entry's command name, so the desktop starts this very program by that name.
bool RunsInstalled(const QString& programPath);
