#pragma once
// The player engine: one libmpv core, driven only through asynchronous calls. Its state (position,
// duration, pause, end of file) is observed and delivered on the Qt thread as signals; the getters
// return the last delivered values and never ask mpv synchronously.
#include <QObject>
#include <QString>
#include <initializer_list>
#include <string>

struct mpv_handle;
struct mpv_event;
struct TMpvLibrary;

// The audio server library libmpv loads takes its log level from the environment and prints to the
// terminal; unless ZELVO_DEBUG is set it is told to stay quiet. Call first thing in main, before any
// thread exists (it sets an environment variable); a level the user set is kept.
void QuietPlayerLibraries();

class TMpvPlayer : public QObject {
  Q_OBJECT

 public:
  enum class State { Idle, Loading, Playing, Paused, Stopped };

  // videoOutput: "libmpv" to draw through the render API (TMpvView), "null" to play without a picture.
  // libraryFile: the libmpv to open (see LoadMpvLibrary); empty for the installed one.
  explicit TMpvPlayer(const QString& videoOutput = QStringLiteral("libmpv"), QObject* parent = nullptr,
                      const std::string& libraryFile = {});
  ~TMpvPlayer() override;
  TMpvPlayer(const TMpvPlayer&) = delete;
  TMpvPlayer& operator=(const TMpvPlayer&) = delete;

  bool IsValid() const { return mpv_ != nullptr; }
  mpv_handle* Handle() const { return mpv_; }
  // The libmpv functions; null when the library could not be loaded.
  const TMpvLibrary* Library() const { return api_; }

  // Points the player at a slot's movie: loads the "content.flv" beside it, paused until Play.
  void OpenMovie(const QString& moviePath);
  void Play();
  void Pause();
  void TogglePlay();
  void Seek(double seconds);
  // Seeks from where playback is, forward or (negative) back; not past either end.
  void SeekBy(double seconds);
  // Volume from 0 to 100 by `step` up or (negative) down.
  void AddVolume(int step);
  void ToggleMute();
  // Turns the picture on again after its render context was replaced.
  void RestoreVideo();
  // Leaves the file loaded, paused at its start.
  void Stop();

  State CurrentState() const { return state_; }
  double Position() const { return position_; }
  double Duration() const { return duration_; }
  QString LoadedPath() const { return path_; }
  QString MoviePath() const { return movie_; }
  double Volume() const { return volume_; }
  bool Muted() const { return muted_; }

 signals:
  void StateChanged(TMpvPlayer::State state);
  void PositionChanged(double seconds);
  void DurationChanged(double seconds);
  void PathChanged(const QString& path);
  // Playback ran to the end and the player went back to its stopped state.
  void EndReached();
  void VolumeChanged(double volume);
  void MuteChanged(bool muted);

 private:
  void DrainEvents();
  void HandleEvent(const mpv_event& event);
  void SetState(State state);
  void Command(std::initializer_list<const char*> args);
  void SetFlag(const char* name, bool value);

  const TMpvLibrary* api_ = nullptr;
  mpv_handle* mpv_ = nullptr;
  State state_ = State::Idle;
  double position_ = 0;
  double duration_ = 0;
  bool paused_ = true;
  double volume_ = 100;
  bool muted_ = false;
  bool playWhenLoaded_ = false;
  QString path_;
  QString movie_;
};
