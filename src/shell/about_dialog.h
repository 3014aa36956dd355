#pragma once
// The About box: picture, version, maker and a link to the help.
#include <QCoreApplication>
#include <QDialog>

class QLabel;
class ILinkOpener;

class TAboutFrm : public QDialog {
  Q_DECLARE_TR_FUNCTIONS(TAboutFrm)

 public:
  explicit TAboutFrm(ILinkOpener& links, QWidget* parent = nullptr);

  QLabel* imgAbout = nullptr;
  QLabel* lblVersion = nullptr;
  QLabel* lblTarvaneSolutions = nullptr;
  QLabel* lblYear = nullptr;
  QLabel* lblZelvoHelp = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void SetHelpColor(const QColor& color);
  ILinkOpener& links_;
  bool escapePressed_ = false;  // the release closes only when the press came here too
};
