#pragma once
// The open dialog as a person uses it: the file they would pick (none for Cancel), and the filter shown.
#include <QString>
#include <optional>

#include "downloads/list_interfaces.h"

class PersonPicking : public IOpenDialog {
 public:
  QString Filter() const override { return filter; }
  void SetFilter(const QString& f) override { filter = f; }
  std::optional<QString> PickFile() override { return file; }
  QString filter = QStringLiteral("FLV files (*.flv)|*.flv");
  std::optional<QString> file;
};
