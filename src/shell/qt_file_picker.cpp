/*
 * Runs one modal QFileDialog per request, for opening and saving alike; the two differ only in the
 * accept mode, and Cancel or an empty selection comes back as nullopt.
 */
#include "shell/qt_file_picker.h"

#include <QFileDialog>

namespace {

std::optional<IFilePicker::Pick> Ask(QWidget* parent, const IFilePicker::Request& request,
                                     QFileDialog::AcceptMode mode) {
  QFileDialog dialog(parent, QString(), request.Start, request.Filters);
  dialog.setAcceptMode(mode);
  // Opening demands a file that exists unless AnyName is set; saving must accept a name that is
  // not there yet.
  const bool existing = mode == QFileDialog::AcceptOpen && !request.AnyName;
  dialog.setFileMode(existing ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  // The flag is added to the dialog's own filter because setFilter replaces the whole set.
  if (request.HiddenFiles) dialog.setFilter(dialog.filter() | QDir::Hidden);
  if (!request.DefaultSuffix.isEmpty()) dialog.setDefaultSuffix(request.DefaultSuffix);
  if (!request.SelectedFilter.isEmpty()) dialog.selectNameFilter(request.SelectedFilter);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return IFilePicker::Pick{dialog.selectedFiles().constFirst(), dialog.selectedNameFilter()};
}

}  // namespace

std::optional<IFilePicker::Pick> TQtFilePicker::Open(const Request& request) {
  return Ask(parent_, request, QFileDialog::AcceptOpen);
}

// QFileDialog asks before an existing file is overwritten.
std::optional<IFilePicker::Pick> TQtFilePicker::Save(const Request& request) {
  return Ask(parent_, request, QFileDialog::AcceptSave);
}
