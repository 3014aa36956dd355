#pragma once
// The Add dialog: a video's name and page address, or, in properties mode, a new name for an item.
#include <QDialog>
#include <functional>

#include "shell/message_boxes.h"
#include "shell/options_state.h"

class QLabel;
class QLineEdit;
class QPushButton;

// The clipboard's text, up to a NUL; empty when it holds none.
QString GetClipboardText();

class TAddFrm : public QDialog {
 public:
  TAddFrm(IMessageBoxes& boxes, const TOptionsState& options, QWidget* parent = nullptr);

  bool Accepted = false;
  QString SiteName;
  std::function<void()> OnHelp;

  QLabel* lblVideoName;
  QLineEdit* edtVideoName;
  QLabel* lblVideoURL;
  QLineEdit* edtVideoURL;
  QLabel* lblSiteDetected;
  QLabel* lblSite;
  QPushButton* btnHelp;
  QPushButton* btnAdd;
  QPushButton* btnCancel;

  bool InPropertiesMode() const;
  void FormShow();
  void btnAddClick();
  void btnCancelClick();
  void edtVideoURLChange(const QString& text);

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The table of keys: what Enter and Escape do, released in `where`. False when the key means nothing there.
  bool KeyUp(QObject* where, int key);

  // The last Enter or Escape pressed inside the dialog: a release acts only after its own press, not after
  // a press that closed a message box on top or chose the menu entry that opened the dialog.
  int pressedKey_ = 0;
  IMessageBoxes& boxes_;
  const TOptionsState& options_;
};
