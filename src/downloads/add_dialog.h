#pragma once
// The Add dialog: a video's name and page address, or, in properties mode, a new name for an item.
#include <QCoreApplication>
#include <QDialog>
#include <functional>
#include <memory>
#include <string>

#include "shell/message_boxes.h"
#include "shell/options_state.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
struct TTitleLookups;

// The clipboard's text, up to a NUL; empty when it holds none.
QString GetClipboardText();

class TAddFrm : public QDialog {
  Q_DECLARE_TR_FUNCTIONS(TAddFrm)

 public:
  TAddFrm(IMessageBoxes& boxes, const TOptionsState& options, QWidget* parent = nullptr);
  // A lookup still under way is told to stop; its answer no longer comes.
  ~TAddFrm() override;

  bool Accepted = false;
  QString SiteName;
  std::function<void()> OnHelp;
  // After each answer of a title lookup for the address shown, whether or not it became the name.
  std::function<void(const QString& title)> OnTitleAnswered;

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
  // Whether the name shown is the one the dialog proposed (the page's title), not one the user gave.
  bool NameProposed() const;

 protected:
  void showEvent(QShowEvent* event) override;
  // A closed dialog looks nothing up any more.
  void hideEvent(QHideEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The table of keys: what Enter and Escape do, released in `where`. False when the key means nothing there.
  bool KeyUp(QObject* where, int key);

  // The last Enter or Escape pressed inside the dialog: a release acts only after its own press, not after
  // a press that closed a message box on top or chose the menu entry that opened the dialog.
  int pressedKey_ = 0;
  // The page's title, looked up on a worker thread for the address now shown.
  void StartTitleLookup();
  // A lookup's answer, on the UI thread: proposed as the name unless the user gave one meanwhile.
  void TitleFound(unsigned generation, const std::string& title);

  IMessageBoxes& boxes_;
  const TOptionsState& options_;
  QTimer* lookupTimer_;  // the address is looked up once typing pauses
  std::shared_ptr<TTitleLookups> lookups_;
  unsigned generation_ = 0;  // of the address looked up last: older answers are dropped
  QString proposed_;         // the name the dialog last proposed
};
