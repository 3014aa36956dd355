#pragma once
// A person at the file dialogs: each dialog gets the next scripted pick, and an empty pick or none left is
// Cancel. Every dialog's request is kept, to see what it showed.
#include <deque>
#include <optional>
#include <vector>

#include "shell/file_picker.h"

class ScriptedFilePicker : public IFilePicker {
 public:
  std::optional<Pick> Open(const Request& request) override {
    opened.push_back(request);
    return Next();
  }
  std::optional<Pick> Save(const Request& request) override {
    saved.push_back(request);
    return Next();
  }

  std::deque<Pick> picks;
  std::vector<Request> opened;
  std::vector<Request> saved;

 private:
  std::optional<Pick> Next() {
    if (picks.empty()) return std::nullopt;
    Pick pick = picks.front();
    picks.pop_front();
    if (pick.File.isEmpty()) return std::nullopt;
    return pick;
  }
};
