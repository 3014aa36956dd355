#pragma once
// The modal message boxes the logic shows, behind an interface so it can be tested without a person.
#include <QString>

class IMessageBoxes {
 public:
  enum class Kind { Information, Warning, Error };
  enum class Buttons { Ok, YesNo, YesCancel, YesNoKeepBoth };
  enum class Answer { Ok, Yes, No, Cancel, KeepBoth };

  virtual ~IMessageBoxes() = default;
  virtual Answer Show(Kind kind, const QString& text, Buttons buttons) = 0;
};
