/*
 * Sorts raw arguments into existing files, web addresses and messages about the rest. The scheme
 * is tested first; what is left counts as a path, is resolved against the given folder and looked
 * up on disk. ChannelArguments flattens the result for the running copy, which sorts it once more.
 */
#include "app/start_arguments.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

TStartArguments SortStartArguments(const QStringList& arguments, const QString& workingDir) {
  TStartArguments sorted;
  const QDir base(workingDir);
  for (const QString& argument : arguments) {
    if (argument.trimmed().isEmpty()) continue;
    const QUrl url(argument, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    QString path = argument;
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
      if (url.host().isEmpty()) {
        sorted.Rejected << QStringLiteral("not a web address: %1").arg(argument);
      } else {
        sorted.Addresses << argument.trimmed();
      }
      continue;
    }
    if (scheme == QLatin1String("file")) {
      if (!url.isLocalFile()) {
        sorted.Rejected << QStringLiteral("not a local file: %1").arg(argument);
        continue;
      }
      path = url.toLocalFile();
    }
    // A one-letter "scheme" is no scheme here; anything else with "://" is an address we do not fetch.
    else if (argument.contains(QLatin1String("://"))) {
      sorted.Rejected << QStringLiteral("not a web address (http or https): %1").arg(argument);
      continue;
    }
    // An absolute path stays as it is, so the folder matters for relative ones only: clip.mp4
    // under /home/me becomes /home/me/clip.mp4.
    const QFileInfo file(base.absoluteFilePath(path));
    if (!file.exists()) {
      sorted.Rejected << QStringLiteral("cannot find the file %1").arg(argument);
    } else if (!file.isFile()) {
      sorted.Rejected << QStringLiteral("not a file: %1").arg(argument);
    } else {
      sorted.Videos << QDir::cleanPath(file.absoluteFilePath());
    }
  }
  return sorted;
}

// Rejected is left out: it holds messages, which the receiver would take for file names.
QStringList ChannelArguments(const TStartArguments& sorted) { return sorted.Videos + sorted.Addresses; }
