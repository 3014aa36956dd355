#pragma once
// A message-box implementation for tests: records every box and answers from a queue of scripted answers
// (a person's clicks); with no scripted answer it gives the box's first button.
#include <QString>
#include <deque>
#include <vector>

#include "shell/message_boxes.h"

class RecordingMessageBoxes : public IMessageBoxes {
 public:
  struct Box {
    Kind kind;
    QString text;
    Buttons buttons;
  };

  Answer Show(Kind kind, const QString& text, Buttons buttons) override {
    shown.push_back({kind, text, buttons});
    if (!answers.empty()) {
      Answer a = answers.front();
      answers.pop_front();
      return a;
    }
    return buttons == Buttons::Ok ? Answer::Ok : Answer::Yes;
  }

  std::vector<Box> shown;
  std::deque<Answer> answers;
};
