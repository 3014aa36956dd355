#pragma once
// Something the window tells whoever listens. Listeners are told in the order they began to listen, each
// through the object it belongs to: once that object is gone, its listener is skipped. An exception a listener
// throws goes to whoever gave the notice, and the later listeners are not told that time.
#include <QObject>
#include <QPointer>
#include <functional>
#include <utility>
#include <vector>

class TNotice {
 public:
  void Listen(QObject* owner, std::function<void()> listener) {
    listeners_.push_back({QPointer<QObject>(owner), std::move(listener)});
  }
  void Tell() const {
    // By position, and each listener called as a copy: a listener may add another, which is told too.
    for (std::size_t i = 0; i < listeners_.size(); ++i) {
      if (!listeners_[i].owner) continue;
      const std::function<void()> listener = listeners_[i].listener;
      listener();
    }
  }

 private:
  struct TListener {
    QPointer<QObject> owner;
    std::function<void()> listener;
  };
  std::vector<TListener> listeners_;
};
