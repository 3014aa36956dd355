#include "player/player_slots.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <utility>

#include "engine/download_item.h"
#include "player/player_movie.h"
#include "shell/workspace_files.h"

namespace {

bool CopyAll(QFile& from, QFile& to) {
  char buffer[256 * 1024];
  for (;;) {
    const qint64 n = from.read(buffer, sizeof buffer);
    if (n < 0) return false;
    if (n == 0) return true;
    if (to.write(buffer, n) != n) return false;
  }
}

bool SameFile(const QString& a, const QString& b) {
  const QFileInfo to(b);
  return to.exists() && QFileInfo(a).canonicalFilePath() == to.canonicalFilePath();
}

// Copies a video into a slot as a fresh file made in place of whatever was there (a leftover the player may
// still be reading, or anything planted). Nothing is touched when the video is the slot's own file (removing
// it first would lose the video).
bool StageContent(const QString& source, const QString& slotFile) {
  if (!QFileInfo(source).isFile()) return false;
  if (SameFile(source, slotFile)) return true;
  QFile from(source);
  if (!from.open(QIODevice::ReadOnly)) return false;
  const int fd = CreateWorkspaceFile(slotFile);
  QFile to;
  if (fd < 0 || !to.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
    if (fd >= 0) ::close(fd);
    return false;
  }
  const bool copied = CopyAll(from, to);
  to.close();
  if (!copied) QFile::remove(slotFile);
  return copied;
}

// Copies a slot's video out to the person's file, replacing it; the slot's file is read only when it is a
// regular file of ours.
bool CopyOut(const QString& slotFile, const QString& destination) {
  if (SameFile(slotFile, destination)) return true;
  const int fd = OpenWorkspaceFile(slotFile);
  QFile from;
  if (fd < 0 || !from.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    if (fd >= 0) ::close(fd);
    return false;
  }
  QFile::remove(destination);
  QFile to(destination);
  if (!to.open(QIODevice::WriteOnly)) return false;
  const bool copied = CopyAll(from, to);
  to.close();
  if (!copied) QFile::remove(destination);
  return copied;
}

}  // namespace

TPlayerSlots::TPlayerSlots(QString workspaceDir, IMessageBoxes& boxes, IPlayerComponent& player, IFilePicker& picker)
    : WorkspaceDir(std::move(workspaceDir)), boxes_(boxes), player_(player), picker_(picker) {}

QString TPlayerSlots::CurrentSlot() const { return PlayerLoadCount % 2 != 0 ? RootSlot() : SecondSlot(); }

void TPlayerSlots::StageAtStart() {
  PlayerLoadCount = 1;
  if (WorkspaceDir.isEmpty()) return;
  QString slot = RootSlot();
  if (QFileInfo(RootSlot() + kPlayerContentName).exists()) {
    slot = SecondSlot();
    MakeWorkspaceFolder(slot);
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
  MakeWorkspaceFolder(slot);
  const QString movie = slot + kPlayerMovieName;
  SavePlayerMovie(movie);
  StageContent(path, slot + kPlayerContentName);
  sourceExtension_ = QFileInfo(path).suffix();
  player_.SetMovie(movie);
  player_.Play();
}

void TPlayerSlots::btnPlayClick(const std::shared_ptr<TDownloadItem>& item) {
  auto inform = [this](const QString& text) {
    boxes_.Show(IMessageBoxes::Kind::Information, text, IMessageBoxes::Buttons::Ok);
  };
  if (!item) {
    inform(tr("Please select a file!"));
    return;
  }
  if (item->Downloading) {
    inform(tr("Cannot play now - downloading the file!"));
    return;
  }
  // The player reads every type the downloader writes; only a type it does not know is refused.
  if (item->VideoType > kVideoWEBM) {
    inform(tr("Can play only FLV files! Please find an external player to play the file or convert it to FLV."));
    return;
  }
  if (!item->Completed) {
    inform(tr("Cannot play - first need to download the file!"));
    return;
  }
  LoadVideo(QString::fromStdString(item->FileName));
  if (ShowPlayerPage) ShowPlayerPage();
}

void TPlayerSlots::btnLoadVideoClick() {
  // A typed name need not exist: loading it then only moves the slots on.
  const std::optional<IFilePicker::Pick> chosen =
      picker_.Open({.Filters = QCoreApplication::translate("FileFilters", kVideoOpenFilter), .AnyName = true});
  if (!chosen) return;
  LoadVideo(chosen->File);
  if (ShowPlayerPage) ShowPlayerPage();
}

void TPlayerSlots::btnCopyToClick() {
  // A copy keeps the type of the video it copies.
  const QString ext = sourceExtension_.toLower();
  const bool flv = ext.isEmpty() || ext == QStringLiteral("flv");
  const QString filter = flv ? TPlayerSlots::tr("%1 files (*.%2)").arg(QStringLiteral("FLV"), QStringLiteral("flv"))
                             : TPlayerSlots::tr("%1 files (*.%2)").arg(ext.toUpper(), sourceExtension_);
  // A name typed without an extension is asked about as the file it becomes.
  const std::optional<IFilePicker::Pick> chosen = picker_.Save(
      {.Filters = filter, .HiddenFiles = true, .DefaultSuffix = flv ? QStringLiteral("flv") : sourceExtension_});
  if (!chosen || WorkspaceDir.isEmpty()) return;
  const QString& file = chosen->File;
  CopyOut(CurrentSlot() + kPlayerContentName, flv ? WithFlvExtension(file) : WithExtension(file, sourceExtension_));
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

TPlayerKey PlayerKeyOf(int key, Qt::KeyboardModifiers modifiers) {
  if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return TPlayerKey::None;
  switch (key) {
    case Qt::Key_Space:
      return TPlayerKey::TogglePlay;
    case Qt::Key_Left:
      return TPlayerKey::SeekBack;
    case Qt::Key_Right:
      return TPlayerKey::SeekForward;
    case Qt::Key_Up:
      return TPlayerKey::VolumeUp;
    case Qt::Key_Down:
      return TPlayerKey::VolumeDown;
    case Qt::Key_M:
      return TPlayerKey::ToggleMute;
    case Qt::Key_F:
      return TPlayerKey::ToggleFullScreen;
    case Qt::Key_Escape:
      return TPlayerKey::LeaveFullScreen;
    default:
      return TPlayerKey::None;
  }
}

QString WithFlvExtension(const QString& path) { return WithExtension(path, QStringLiteral("flv")); }

QString WithExtension(const QString& path, const QString& extension) {
  const qsizetype slash = path.lastIndexOf('/');
  const qsizetype dot = path.lastIndexOf('.');
  // A dot that begins the name (".hidden") marks a hidden file, not an extension.
  if (dot > slash + 1) return path.left(dot) + '.' + extension;
  return path + '.' + extension;
}
