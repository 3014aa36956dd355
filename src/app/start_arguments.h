#pragma once
// What `zelvo FILE|URL...` asks for, sorted before anything is shown: video files for the Player page, web
// addresses for the download list, and what is neither. The same list travels to a copy already running.
#include <QString>
#include <QStringList>

struct TStartArguments {
  QStringList Videos;     // absolute paths of existing files
  QStringList Addresses;  // http and https addresses, as given
  QStringList Rejected;   // one message each, for the terminal
  bool operator==(const TStartArguments&) const = default;
};

// `workingDir` resolves relative paths (the starting process's own, which a copy already running does not
// share). A file:// address names a local file, as a desktop's %U hands it over.
TStartArguments SortStartArguments(const QStringList& arguments, const QString& workingDir);

// Videos then addresses, each as it goes over the single-instance channel.
QStringList ChannelArguments(const TStartArguments& sorted);
