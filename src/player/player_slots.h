#pragma once
// The two player slots in the workspace, the loads that alternate between them, Play from the download
// list and Copy To. Qt Core only: the page supplies the player, the file picker and the message boxes.
#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <Qt>
#include <functional>
#include <memory>

#include "shell/file_picker.h"
#include "shell/message_boxes.h"

struct TDownloadItem;

// The player as the slots see it: pointed at a slot's movie, then started.
class IPlayerComponent {
 public:
  virtual ~IPlayerComponent() = default;
  virtual void SetMovie(const QString& moviePath) = 0;
  virtual void Play() = 0;
};

// What a key does on the Player page.
enum class TPlayerKey {
  None,
  TogglePlay,
  SeekBack,
  SeekForward,
  VolumeUp,
  VolumeDown,
  ToggleMute,
  ToggleFullScreen,
  LeaveFullScreen
};
// Space plays or pauses, Left and Right seek, Up and Down set the volume, M mutes, F toggles full screen and
// Escape leaves it; with Ctrl or Alt held a key is the window's, not the player's.
TPlayerKey PlayerKeyOf(int key, Qt::KeyboardModifiers modifiers);
inline constexpr double kSeekStepSeconds = 5;
inline constexpr int kVolumeStep = 5;

// What the Load dialog offers: FLV first, then every common video file, then anything.
inline constexpr const char* kVideoOpenFilter = QT_TRANSLATE_NOOP("FileFilters",
                                                                  "FLV files (*.flv);;"
                                                                  "Video files (*.flv *.mp4 *.m4v *.webm *.mkv *.mov "
                                                                  "*.avi *.wmv *.mpg *.mpeg *.3gp *.ts);;"
                                                                  "All files (*)");

class TPlayerSlots {
  Q_DECLARE_TR_FUNCTIONS(TPlayerSlots)

 public:
  // workspaceDir ends with "/"; when empty (no private workspace) nothing is staged.
  TPlayerSlots(QString workspaceDir, IMessageBoxes& boxes, IPlayerComponent& player, IFilePicker& picker);

  // Writes the movie into the root slot, or into "1/" when a "content.flv" was left in the root slot,
  // and points the player at it.
  void StageAtStart();

  void LoadVideo(const QString& path);
  void btnPlayClick(const std::shared_ptr<TDownloadItem>& item);  // null: no row selected
  void btnLoadVideoClick();
  void btnCopyToClick();

  // Deletes both slots' files and the second slot's folder (when empty).
  void Cleanup();

  QString RootSlot() const { return WorkspaceDir; }
  QString SecondSlot() const { return WorkspaceDir + "1/"; }
  // The slot the count points at now: odd the root slot, even the second.
  QString CurrentSlot() const;
  QStringList CleanupFiles() const;

  QString WorkspaceDir;
  int PlayerLoadCount = 1;
  std::function<void()> ShowPlayerPage;  // makes the Player page the active page

 private:
  IMessageBoxes& boxes_;
  IPlayerComponent& player_;
  IFilePicker& picker_;
  QString sourceExtension_;  // of the video last loaded, without the dot
};

// The chosen name with its extension replaced by ".flv", or ".flv" appended when it has none.
QString WithFlvExtension(const QString& path);
// The same with any extension (without its dot).
QString WithExtension(const QString& path, const QString& extension);
