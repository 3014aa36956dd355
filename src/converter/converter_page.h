#pragma once
// The " Flash Video Converter " page: its controls mirror TConverterCore, which holds the logic.
#include <QCoreApplication>
#include <QWidget>
#include <functional>
#include <memory>

#include "converter/converter_core.h"
#include "shell/qt_file_picker.h"

class QButtonGroup;
class QDragEnterEvent;
class QDropEvent;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class IMainWindow;
struct TDownloadItem;

class TConverterPage : public QWidget {
  Q_DECLARE_TR_FUNCTIONS(TConverterPage)

 public:
  // The page as the main window's: it takes the Convert command, watches a run on the window's timer and
  // proposes the converter folder of the window's settings.
  explicit TConverterPage(IMainWindow& window, QWidget* parent = nullptr);
  // A page on its own, for a window that wires it up itself.
  TConverterPage(const QString& workspaceDir, IMessageBoxes& boxes, QWidget* parent = nullptr);

  // Where the dialogs' answers come from; the Qt dialogs unless replaced.
  void SetFilePicker(IFilePicker* picker) { picker_ = picker; }
  // The live converter folder setting (ends with "/").
  std::function<QString()> ConverterFolder;
  // The download item of the first selected row, or nullptr.
  std::function<std::shared_ptr<TDownloadItem>()> SelectedItem;
  // Makes this page the active one.
  std::function<void()> ShowPage;

  TConverterCore& Core() { return core_; }

  void btnLoadFLVClick();
  void rgVideoTypeClick(int index);
  void btnSaveToClick();
  void btnGotoConvertClick();
  void btnConvertClick();
  void StartConversion();
  void DisableConverterControls();
  void EnableConverterControls();
  // One tick of the main window's timer.
  void ConversionWatch();

  QLabel* lblFlashVideo = nullptr;
  QLineEdit* edtFlashVideoPath = nullptr;
  QPushButton* btnLoadFLV = nullptr;
  QLabel* lblConvertPath = nullptr;
  QLineEdit* edtConvertPath = nullptr;
  QPushButton* btnSaveTo = nullptr;
  QGroupBox* gbConvertSettings = nullptr;
  QGroupBox* rgVideoType = nullptr;
  QButtonGroup* rgVideoTypeButtons = nullptr;
  QCheckBox* cbSameQuality = nullptr;
  QPushButton* btnConvert = nullptr;
  QProgressBar* ConvertProgressBar = nullptr;

 protected:
  // A video file dropped on the page is its input, as if picked with "Load".
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildControls();
  void ShowState();

  TConverterCore core_;
  TQtFilePicker qtPicker_{this};
  IFilePicker* picker_ = &qtPicker_;
};
