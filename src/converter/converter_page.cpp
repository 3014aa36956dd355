/*
 * Builds the converter page's widgets and keeps them in step with core_, which holds the state and
 * the logic. Clicks are forwarded to the core and edits are written straight into its fields; the
 * core answers through OnChanged, on which ShowState copies its fields back into the widgets. The
 * constructor for the main window delegates to the standalone one, then wires the callbacks, the
 * timer tick and the Convert command. A dropped file takes the same core handler as a picked one,
 * through a picker that answers without a dialog.
 */
#include "converter/converter_page.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDropEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "converter/command_line.h"
#include "engine/download_item.h"
#include "shell/dropped_links.h"
#include "shell/window_interface.h"

namespace {

// The gauge shows media time done against the input's duration, in thousandths.
constexpr int kGaugeSteps = 1000;

}  // namespace

TConverterPage::TConverterPage(const QString& workspaceDir, IMessageBoxes& boxes, QWidget* parent)
    : QWidget(parent), core_(workspaceDir, boxes) {
  BuildControls();
  setAcceptDrops(true);
  // Set only after BuildControls, because ShowState dereferences the widgets made there.
  core_.OnChanged = [this] { ShowState(); };
  ShowState();
}

TConverterPage::TConverterPage(IMainWindow& window, QWidget* parent)
    : TConverterPage(window.WorkspaceDir(), window.Boxes(), parent) {
  // These callbacks read the window at each call, so a changed folder setting or selection counts
  // from the next click on. They hold the window by reference, so it has to outlive their use.
  ConverterFolder = [&window] { return window.Options().ConverterPath; };
  SelectedItem = [&window] { return window.CurrentItem(); };
  ShowPage = [&window] { window.ShowPage(TPage::Converter); };
  window.Notices().TickEnd.Listen(this, [this] { ConversionWatch(); });
  window.Notices().Command(TCommand::Convert).Listen(this, [this] { btnGotoConvertClick(); });
}

void TConverterPage::BuildControls() {
  lblFlashVideo = new QLabel(tr("Flash video file path /locate FLV video file/"), this);
  edtFlashVideoPath = new QLineEdit(this);
  edtFlashVideoPath->setReadOnly(true);
  btnLoadFLV = new QPushButton(tr("Load FLV ..."), this);

  lblConvertPath = new QLabel(tr("Convert video path"), this);
  edtConvertPath = new QLineEdit(this);
  btnSaveTo = new QPushButton(tr("Save To ..."), this);

  gbConvertSettings = new QGroupBox(tr(" Conversion Settings "), this);
  rgVideoType = new QGroupBox(tr(" Convert To "), gbConvertSettings);
  rgVideoTypeButtons = new QButtonGroup(this);
  auto* radios = new QGridLayout(rgVideoType);
  // The button id is the target's index, the same number that idClicked passes on and VideoType
  // holds. With four to a row, target 5 lands in row 1, column 1.
  for (int t = 0; t < kTargetCount; ++t) {
    auto* radio = new QRadioButton(TargetRadioItem(t), rgVideoType);
    rgVideoTypeButtons->addButton(radio, t);
    radios->addWidget(radio, t / 4, t % 4);
  }
  cbSameQuality =
      new QCheckBox(tr("Use the same quality as in the original flash file /Notice: this will increase file size/"),
                    gbConvertSettings);
  auto* settings = new QVBoxLayout(gbConvertSettings);
  settings->addWidget(rgVideoType);
  settings->addWidget(cbSameQuality);

  btnConvert = new QPushButton(TConverterCore::tr("Convert"), this);
  ConvertProgressBar = new QProgressBar(this);
  ConvertProgressBar->setRange(0, kGaugeSteps);
  ConvertProgressBar->setFormat("%p%");

  for (QPushButton* b : {btnLoadFLV, btnSaveTo, btnConvert}) b->setMinimumWidth(100);

  auto* inputRow = new QHBoxLayout;
  inputRow->addWidget(edtFlashVideoPath, 1);
  inputRow->addWidget(btnLoadFLV);
  auto* outputRow = new QHBoxLayout;
  outputRow->addWidget(edtConvertPath, 1);
  outputRow->addWidget(btnSaveTo);
  auto* runRow = new QHBoxLayout;
  runRow->addWidget(ConvertProgressBar, 1);
  runRow->addWidget(btnConvert);

  auto* page = new QVBoxLayout(this);
  page->addWidget(lblFlashVideo);
  page->addLayout(inputRow);
  page->addWidget(lblConvertPath);
  page->addLayout(outputRow);
  page->addWidget(gbConvertSettings);
  page->addStretch(1);
  page->addLayout(runRow);

  connect(btnLoadFLV, &QPushButton::clicked, this, [this] { btnLoadFLVClick(); });
  connect(btnSaveTo, &QPushButton::clicked, this, [this] { btnSaveToClick(); });
  connect(btnConvert, &QPushButton::clicked, this, [this] { btnConvertClick(); });
  connect(rgVideoTypeButtons, &QButtonGroup::idClicked, this, [this](int id) { rgVideoTypeClick(id); });
  // textEdited is not emitted for setText, so ShowState's own writes do not come back as typing.
  // idClicked above likewise ignores setChecked.
  connect(edtConvertPath, &QLineEdit::textEdited, this, [this](const QString& text) { core_.ConvertPath = text; });
  // toggled does fire when ShowState sets the box, but then only stores the value just read from
  // the core.
  connect(cbSameQuality, &QCheckBox::toggled, this, [this](bool on) { core_.SameQuality = on; });
}

void TConverterPage::ShowState() {
  // Written only on a difference: setText moves the cursor to the end, which would disturb someone
  // typing in the path.
  if (edtFlashVideoPath->text() != core_.FlashVideoPath) edtFlashVideoPath->setText(core_.FlashVideoPath);
  if (edtConvertPath->text() != core_.ConvertPath) edtConvertPath->setText(core_.ConvertPath);
  if (QAbstractButton* radio = rgVideoTypeButtons->button(core_.VideoType)) radio->setChecked(true);
  cbSameQuality->setChecked(core_.SameQuality);
  for (QWidget* w : std::initializer_list<QWidget*>{edtFlashVideoPath, edtConvertPath, btnLoadFLV, btnSaveTo,
                                                    rgVideoType, cbSameQuality})
    w->setEnabled(core_.ControlsEnabled);
  btnConvert->setText(core_.ConvertCaption);
  ConvertProgressBar->setTextVisible(core_.GaugeShowsPercent);
  int value = 0;
  // Multiplying before dividing keeps the fraction: 30 of 120 gives 30 * 1000 / 120 = 250, shown
  // as 25%. A position past the maximum is capped at 1000, and a maximum of zero leaves the gauge
  // at 0.
  if (core_.GaugeMax > 0 && core_.GaugePosition > 0)
    value = static_cast<int>(std::min<std::int64_t>(kGaugeSteps, core_.GaugePosition * kGaugeSteps / core_.GaugeMax));
  ConvertProgressBar->setValue(value);
}

void TConverterPage::btnLoadFLVClick() {
  core_.btnLoadFLVClick(*picker_, ConverterFolder ? ConverterFolder() : QString());
}

namespace {

// The dropped file as the Load dialog's pick.
class TDroppedFile : public IFilePicker {
 public:
  explicit TDroppedFile(QString file) : file_(std::move(file)) {}
  // The request is ignored, so its filters and start folder have no say in which file is returned.
  std::optional<Pick> Open(const Request&) override { return Pick{file_, {}}; }
  std::optional<Pick> Save(const Request&) override { return std::nullopt; }

 private:
  QString file_;
};

}  // namespace

void TConverterPage::dragEnterEvent(QDragEnterEvent* event) {
  // Without acceptance here Qt delivers no drop, so the page refuses files while its inputs are
  // disabled.
  if (btnLoadFLV->isEnabled() && !VideoFilesIn(*event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TConverterPage::dropEvent(QDropEvent* event) {
  const QStringList files = VideoFilesIn(*event->mimeData());
  // Checked again because the inputs may have been disabled while the file was dragged over the
  // page.
  if (!btnLoadFLV->isEnabled() || files.isEmpty()) return;
  event->acceptProposedAction();
  // Of several dropped files only the first is used.
  TDroppedFile dropped(files.front());
  core_.btnLoadFLVClick(dropped, ConverterFolder ? ConverterFolder() : QString());
}

void TConverterPage::rgVideoTypeClick(int index) { core_.rgVideoTypeClick(index); }

void TConverterPage::btnSaveToClick() {
  core_.btnSaveToClick(*picker_, ConverterFolder ? ConverterFolder() : QString());
}

void TConverterPage::btnGotoConvertClick() {
  // The shared pointer is kept for the whole call, so the item stays alive while the core works on
  // the raw pointer. With no SelectedItem callback the core gets nullptr.
  const std::shared_ptr<TDownloadItem> item = SelectedItem ? SelectedItem() : nullptr;
  if (core_.btnGotoConvertClick(item.get()) && ShowPage) ShowPage();
}

void TConverterPage::btnConvertClick() { core_.btnConvertClick(); }

void TConverterPage::StartConversion() { core_.StartConversion(); }

void TConverterPage::DisableConverterControls() { core_.DisableConverterControls(); }

void TConverterPage::EnableConverterControls() { core_.EnableConverterControls(); }

void TConverterPage::ConversionWatch() { core_.ConversionWatch(); }
