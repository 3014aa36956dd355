#pragma once
// A child window made the first time something uses it, for the dialogs the first frame does not show.
// It reads like the pointer it stands for; MadeOrNull() asks without making it.
#include <functional>
#include <utility>

template <typename T>
class TOnFirstUse {
 public:
  explicit TOnFirstUse(std::function<T*()> make) : make_(std::move(make)) {}

  T* get() {
    if (!made_) made_ = make_();
    return made_;
  }
  T* operator->() { return get(); }
  T& operator*() { return *get(); }
  operator T*() { return get(); }
  T* MadeOrNull() const { return made_; }

 private:
  std::function<T*()> make_;
  T* made_ = nullptr;
};
