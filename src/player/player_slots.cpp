#include "player/player_slots.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <utility>

#include "engine/download_item.h"
#include "player/player_movie.h"

namespace {

// Copies source over destination. Nothing is touched when the source is missing or is the destination
// itself (removing the destination first would then lose the video).
bool CopyReplacing(const QString& source, const QString& destination) {
  const QFileInfo from(source);
  if (!from.isFile()) return false;
  const QFileInfo to(destination);
  if (to.exists() && from.canonicalFilePath() == to.canonicalFilePath()) return true;
  // A fresh file rather than an overwrite: the player may still be reading the old one.
  QFile::remove(destination);
  return QFile::copy(source, destination);
}

}  // namespace

TPlayerSlots::TPlayerSlots(QString workspaceDir, IMessageBoxes& boxes, IPlayerComponent& player, IFileDialogs& dialogs)
    : WorkspaceDir(std::move(workspaceDir)), boxes_(boxes), player_(player), dialogs_(dialogs) {}

QString TPlayerSlots::CurrentSlot() const { return PlayerLoadCount % 2 != 0 ? RootSlot() : SecondSlot(); }

void TPlayerSlots::StageAtStart() {
  PlayerLoadCount = 1;
  if (WorkspaceDir.isEmpty()) return;
  QString slot = RootSlot();
  if (QFileInfo(RootSlot() + kPlayerContentName).exists()) {
    slot = SecondSlot();
    QDir().mkpath(slot);
  }
  const QString movie = slot + kPlayerMovieName;
  SavePlayerMovie(movie);
  player_.SetMovie(movie);
}

void TPlayerSlots::LoadVideo(const QString& path) {
  ++PlayerLoadCount;
  if (path.isEmpty() || !QFileInfo(path).isFile()) return;
  if (WorkspaceDir.isEmpty()) return;
  const QString slot = CurrentSlot();
  QDir().mkpath(slot);
  const QString movie = slot + kPlayerMovieName;
  SavePlayerMovie(movie);
  CopyReplacing(path, slot + kPlayerContentName);
  player_.SetMovie(movie);
  player_.Play();
}

void TPlayerSlots::btnPlayClick(const std::shared_ptr<TDownloadItem>& item) {
  auto inform = [this](const char* text) {
    boxes_.Show(IMessageBoxes::Kind::Information, QString::fromLatin1(text), IMessageBoxes::Buttons::Ok);
  };
  if (!item) {
    inform("Please select a file!");
    return;
  }
  if (item->Downloading) {
    inform("Cannot play now - downloading the file!");
    return;
  }
  if (item->VideoType != kVideoFLV) {
    inform("Can play only FLV files! Please find an external player to play the file or convert it to FLV.");
    return;
  }
  if (!item->Completed) {
    inform("Cannot play - first need to download the file!");
    return;
  }
  LoadVideo(QString::fromStdString(item->FileName));
  if (ShowPlayerPage) ShowPlayerPage();
}

void TPlayerSlots::btnLoadVideoClick() {
  const QString chosen = dialogs_.ChooseFileToOpen(QString::fromLatin1(kFlvFilter));
  if (chosen.isEmpty()) return;
  LoadVideo(chosen);
  if (ShowPlayerPage) ShowPlayerPage();
}

void TPlayerSlots::btnCopyToClick() {
  const QString chosen = dialogs_.ChooseFileToSave(QString::fromLatin1(kFlvFilter));
  if (chosen.isEmpty() || WorkspaceDir.isEmpty()) return;
  CopyReplacing(CurrentSlot() + kPlayerContentName, WithFlvExtension(chosen));
}

QStringList TPlayerSlots::CleanupFiles() const {
  if (WorkspaceDir.isEmpty()) return {};
  return {RootSlot() + kPlayerMovieName, RootSlot() + kPlayerContentName, SecondSlot() + kPlayerMovieName,
          SecondSlot() + kPlayerContentName};
}

void TPlayerSlots::Cleanup() {
  if (WorkspaceDir.isEmpty()) return;
  for (const QString& file : CleanupFiles()) {
    if (QFileInfo::exists(file)) QFile::remove(file);
  }
  QDir().rmdir(SecondSlot());  // only when empty
}

QString WithFlvExtension(const QString& path) {
  const qsizetype slash = path.lastIndexOf('/');
  const qsizetype dot = path.lastIndexOf('.');
  // A dot that begins the name (".hidden") marks a hidden file, not an extension.
  if (dot > slash + 1) return path.left(dot) + ".flv";
  return path + ".flv";
}
