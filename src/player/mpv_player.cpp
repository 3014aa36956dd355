#include "player/mpv_player.h"

#include <dlfcn.h>
#include <unistd.h>

#include <QByteArray>
#include <QMetaObject>
#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <vector>

#include "player/mpv_library.h"
#include "player/player_movie.h"
#include "shell/workspace_files.h"

namespace {

void SilentSoundLibrary(const char*, int, const char*, int, const char*, ...) {}

// The sound library libmpv uses prints its device probing to the terminal on its own; it is told to be
// quiet unless ZELVO_DEBUG asks for every message.
void QuietSoundLibrary() {
  void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD);
  if (!alsa) return;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) set(&SilentSoundLibrary);
  dlclose(alsa);  // only the reference taken here; libmpv keeps the library loaded
}

}  // namespace

void QuietPlayerLibraries() {
  if (qEnvironmentVariableIsSet("ZELVO_DEBUG")) return;
  setenv("PIPEWIRE_DEBUG", "0", 0);
}

namespace {

enum ObservedProperty : uint64_t { kTimePos = 1, kDuration, kPause, kEofReached, kPath, kVolume, kMute };

}  // namespace

TMpvPlayer::TMpvPlayer(const QString& videoOutput, QObject* parent, const std::string& libraryFile)
    : QObject(parent), api_(LoadMpvLibrary(libraryFile.empty() ? kMpvLibraryFile : libraryFile)) {
  if (!api_) return;
  // libmpv refuses to start under a locale whose decimal point is not ".", and Qt sets the locale
  // from the environment when the application object is made.
  std::setlocale(LC_NUMERIC, "C");
  const bool debug = qEnvironmentVariableIsSet("ZELVO_DEBUG");
  if (!debug) QuietSoundLibrary();
  mpv_ = api_->create();
  if (!mpv_) return;
  const QByteArray vo = videoOutput.toUtf8();
  const std::pair<const char*, const char*> options[] = {
      {"vo", vo.constData()},
      {"config", "no"},
      {"terminal", debug ? "yes" : "no"},
      {"msg-level", debug ? "all=v" : "all=no"},
      {"input-default-bindings", "no"},
      {"input-vo-keyboard", "no"},
      {"osc", "no"},
      {"ytdl", "no"},
      {"load-scripts", "no"},
      {"osd-level", "0"},  // our own controls show the time; nothing is drawn over the picture
      {"idle", "yes"},
      {"keep-open", "yes"},  // stay on the file at its end, so it can go back to the start
      {"pause", "yes"},
      {"demuxer-readahead-secs", "5"},
      {"cache-secs", "5"},
      {"audio-fallback-to-null", "yes"},  // a machine without a sound device still plays
      {"hwdec", "no"},
      // Decoding is in software: no GPU decoder interop is loaded, so none probes for drivers this machine lacks
      // (and says so on the terminal).
      {"gpu-hwdec-interop", "no"},
  };
  for (const auto& [name, value] : options) api_->set_option_string(mpv_, name, value);
  if (api_->initialize(mpv_) < 0) {
    api_->terminate_destroy(mpv_);
    mpv_ = nullptr;
    return;
  }
  api_->observe_property(mpv_, kTimePos, "time-pos", MPV_FORMAT_DOUBLE);
  api_->observe_property(mpv_, kDuration, "duration", MPV_FORMAT_DOUBLE);
  api_->observe_property(mpv_, kPause, "pause", MPV_FORMAT_FLAG);
  api_->observe_property(mpv_, kEofReached, "eof-reached", MPV_FORMAT_FLAG);
  api_->observe_property(mpv_, kPath, "path", MPV_FORMAT_STRING);
  api_->observe_property(mpv_, kVolume, "volume", MPV_FORMAT_DOUBLE);
  api_->observe_property(mpv_, kMute, "mute", MPV_FORMAT_FLAG);
  // Called on an mpv thread: only hand over to the Qt thread.
  api_->set_wakeup_callback(
      mpv_,
      [](void* self) {
        QMetaObject::invokeMethod(static_cast<TMpvPlayer*>(self), &TMpvPlayer::DrainEvents, Qt::QueuedConnection);
      },
      this);
}

TMpvPlayer::~TMpvPlayer() {
  if (!mpv_) return;
  api_->set_wakeup_callback(mpv_, nullptr, nullptr);
  api_->terminate_destroy(mpv_);
}

void TMpvPlayer::Command(std::initializer_list<const char*> args) {
  if (!mpv_) return;
  std::vector<const char*> argv(args);
  argv.push_back(nullptr);
  api_->command_async(mpv_, 0, argv.data());
}

void TMpvPlayer::SetFlag(const char* name, bool value) {
  if (!mpv_) return;
  int flag = value ? 1 : 0;
  api_->set_property_async(mpv_, 0, name, MPV_FORMAT_FLAG, &flag);
}

void TMpvPlayer::OpenMovie(const QString& moviePath) {
  if (!mpv_) return;
  movie_ = moviePath;
  const TPlayerMovie movie = ReadPlayerMovie(moviePath);
  const QByteArray buffer = QByteArray::number(movie.BufferSeconds);
  const QByteArray content = ContentPathOf(moviePath).toUtf8();
  // mpv is never pointed at a link, a FIFO or another user's file put in the video's place.
  const int own = OpenWorkspaceFile(ContentPathOf(moviePath));
  if (own >= 0) {
    close(own);
  } else if (errno != ENOENT) {
    Command({"stop"});
    SetState(State::Idle);
    return;
  }
  Command({"set", "demuxer-readahead-secs", buffer.constData()});
  Command({"set", "cache-secs", buffer.constData()});
  SetFlag("pause", true);
  playWhenLoaded_ = false;
  Command({"loadfile", content.constData(), "replace"});
  SetState(State::Loading);
}

void TMpvPlayer::Play() {
  if (state_ == State::Idle) return;
  if (state_ == State::Loading) {
    playWhenLoaded_ = true;
    return;
  }
  SetFlag("pause", false);
}

void TMpvPlayer::Pause() {
  playWhenLoaded_ = false;
  SetFlag("pause", true);
}

void TMpvPlayer::TogglePlay() {
  if (state_ == State::Playing)
    Pause();
  else
    Play();
}

void TMpvPlayer::Seek(double seconds) {
  if (state_ == State::Idle || state_ == State::Loading) return;
  const QByteArray target = QByteArray::number(seconds, 'f', 3);
  Command({"seek", target.constData(), "absolute+exact"});
  if (state_ == State::Stopped) SetState(State::Paused);
}

void TMpvPlayer::SeekBy(double seconds) {
  if (state_ == State::Idle || state_ == State::Loading) return;
  double target = position_ + seconds;
  if (duration_ > 0) target = std::min(target, duration_);
  Seek(std::max(target, 0.0));
}

void TMpvPlayer::AddVolume(int step) {
  if (!mpv_) return;
  double volume = std::clamp(volume_ + step, 0.0, 100.0);
  api_->set_property_async(mpv_, 0, "volume", MPV_FORMAT_DOUBLE, &volume);
}

void TMpvPlayer::ToggleMute() { SetFlag("mute", !muted_); }

void TMpvPlayer::RestoreVideo() {
  if (state_ == State::Idle) return;
  Command({"set", "vid", "auto"});
  Command({"video-reload"});
}

void TMpvPlayer::Stop() {
  if (state_ == State::Idle || state_ == State::Loading) return;
  SetFlag("pause", true);
  Command({"seek", "0", "absolute+exact"});
  SetState(State::Stopped);
}

void TMpvPlayer::SetState(State state) {
  if (state_ == state) return;
  state_ = state;
  Q_EMIT StateChanged(state);
}

void TMpvPlayer::DrainEvents() {
  while (mpv_) {
    mpv_event* event = api_->wait_event(mpv_, 0);
    if (event->event_id == MPV_EVENT_NONE) break;
    HandleEvent(*event);
  }
}

void TMpvPlayer::HandleEvent(const mpv_event& event) {
  switch (event.event_id) {
    case MPV_EVENT_FILE_LOADED:
      if (playWhenLoaded_) {
        playWhenLoaded_ = false;
        SetFlag("pause", false);
        SetState(State::Playing);
      } else {
        SetState(paused_ ? State::Paused : State::Playing);
      }
      break;
    case MPV_EVENT_END_FILE: {
      const auto* end = static_cast<const mpv_event_end_file*>(event.data);
      // The file a new load replaces ends too; that end leaves the new load going.
      if (end && (state_ != State::Loading || end->reason == MPV_END_FILE_REASON_ERROR)) SetState(State::Idle);
      break;
    }
    case MPV_EVENT_PROPERTY_CHANGE: {
      const auto* prop = static_cast<const mpv_event_property*>(event.data);
      const bool has = prop->format != MPV_FORMAT_NONE && prop->data;
      switch (event.reply_userdata) {
        case kTimePos:
          position_ = has ? *static_cast<double*>(prop->data) : 0;
          Q_EMIT PositionChanged(position_);
          break;
        case kDuration:
          duration_ = has ? *static_cast<double*>(prop->data) : 0;
          Q_EMIT DurationChanged(duration_);
          break;
        case kPause:
          paused_ = has && *static_cast<int*>(prop->data) != 0;
          if (state_ == State::Playing && paused_) SetState(State::Paused);
          if ((state_ == State::Paused || state_ == State::Stopped) && !paused_) SetState(State::Playing);
          break;
        case kEofReached:
          // Only the file being played can end; a replaced one's end is stale.
          if (has && *static_cast<int*>(prop->data) != 0 && (state_ == State::Playing || state_ == State::Paused)) {
            Stop();
            Q_EMIT EndReached();
          }
          break;
        case kVolume:
          if (has) volume_ = *static_cast<double*>(prop->data);
          Q_EMIT VolumeChanged(volume_);
          break;
        case kMute:
          muted_ = has && *static_cast<int*>(prop->data) != 0;
          Q_EMIT MuteChanged(muted_);
          break;
        case kPath:
          path_ = has ? QString::fromUtf8(*static_cast<char**>(prop->data)) : QString();
          Q_EMIT PathChanged(path_);
          break;
        default:
          break;
      }
      break;
    }
    default:
      break;
  }
}
