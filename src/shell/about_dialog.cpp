/*
 * Shows a fixed-size modal box in which the picture, the maker's name and the help label act as
 * links. The constructor builds the labels and makes the dialog their event filter, so a
 * left-button release on one of them arrives in eventFilter and goes on to the ILinkOpener passed
 * in, which must outlive the box. The picture is painted at the first show. Escape is followed
 * over press and release, and the release closes the box.
 */
#include "shell/about_dialog.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

#include "shell/artwork.h"
#include "shell/web_links.h"
#include "shell/window_interface.h"

namespace {
const QColor kHelpNormal(43, 53, 77);
}

TAboutFrm::TAboutFrm(ILinkOpener& links, QWidget* parent) : QDialog(parent), links_(links) {
  setWindowTitle(tr("About Zelvo"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setModal(true);
  setFixedSize(360, 362);

  imgAbout = new QLabel(this);
  imgAbout->setGeometry(5, 5, 350, 302);
  imgAbout->setCursor(Qt::PointingHandCursor);
  imgAbout->setToolTip(tr("Go to Zelvo Home Page!"));

  lblVersion = new QLabel(tr("Version %1").arg(QString::fromLatin1(kZelvoVersion)), imgAbout);
  lblVersion->setStyleSheet("color: #ffffff; background: transparent; font-weight: bold;");
  lblVersion->adjustSize();
  // Coordinates are those of the picture, the label's parent. A label 60 wide lands at 350 - 60 -
  // 10 = 280, which needs adjustSize() to have set the width first.
  lblVersion->move(350 - lblVersion->width() - 10, 8);

  // The texts sit on a light strip of their own so the fixed help colour reads well under every skin.
  auto* strip = new QWidget(this);
  // The texts are siblings of the strip, not children. Made after it, they stack above it; made
  // before, they would be covered.
  strip->setGeometry(5, 310, 350, 47);
  strip->setObjectName("aboutStrip");
  strip->setAttribute(Qt::WA_StyledBackground);
  strip->setStyleSheet("#aboutStrip { background: #f4f6f9; border: 1px solid #c9d3de; border-radius: 3px; }");

  lblTarvaneSolutions = new QLabel("Tarvane Solutions", this);
  QFont maker("Arial", 10, QFont::Bold);
  lblTarvaneSolutions->setFont(maker);
  lblTarvaneSolutions->setCursor(Qt::PointingHandCursor);
  lblTarvaneSolutions->setToolTip(tr("Do you wanna know more? Go to -> %1").arg(QString::fromLatin1(kMakerHomePage)));
  lblTarvaneSolutions->setStyleSheet("color: #1d2733;");
  lblTarvaneSolutions->adjustSize();
  lblTarvaneSolutions->move(12, 316);

  lblYear = new QLabel("2007", this);
  lblYear->setStyleSheet("color: #1d2733;");
  lblYear->adjustSize();
  lblYear->move(12, 336);

  lblZelvoHelp = new QLabel(tr("Zelvo Help"), this);
  QFont help = lblZelvoHelp->font();
  help.setBold(true);
  lblZelvoHelp->setFont(help);
  lblZelvoHelp->setCursor(Qt::PointingHandCursor);
  lblZelvoHelp->setToolTip(tr("Read Zelvo Help"));
  lblZelvoHelp->adjustSize();
  lblZelvoHelp->move(360 - lblZelvoHelp->width() - 14, 325);
  SetHelpColor(kHelpNormal);

  for (QLabel* label : {imgAbout, lblTarvaneSolutions, lblZelvoHelp}) label->installEventFilter(this);
}

// The picture is drawn when the box is first shown, not at program start.
void TAboutFrm::showEvent(QShowEvent* event) {
  // A null pixmap means not painted yet, so later shows reuse the picture.
  if (imgAbout->pixmap().isNull()) imgAbout->setPixmap(AboutPicture(350, 302));
  QDialog::showEvent(event);
}

void TAboutFrm::SetHelpColor(const QColor& color) {
  lblZelvoHelp->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
}

bool TAboutFrm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    if (watched == imgAbout)
      links_.OpenLink(kProductHomePage);  // imgAboutClick
    else if (watched == lblTarvaneSolutions)
      links_.OpenLink(kMakerHomePage);  // lblTarvaneSolutionsClick
    else if (watched == lblZelvoHelp)
      links_.OpenHelp();  // lblZelvoHelpClick
    // The release stops here and does not reach the label, while Enter and Leave go on to the base
    // class.
    return true;
  }
  if (watched == lblZelvoHelp && event->type() == QEvent::Enter) SetHelpColor(Qt::red);
  if (watched == lblZelvoHelp && event->type() == QEvent::Leave) SetHelpColor(kHelpNormal);
  return QDialog::eventFilter(watched, event);
}

void TAboutFrm::keyPressEvent(QKeyEvent* event) {
  // Taking Escape here keeps QDialog from rejecting the box at the press already.
  if (event->key() != Qt::Key_Escape) return QDialog::keyPressEvent(event);
  escapePressed_ = true;
  event->accept();
}

void TAboutFrm::keyReleaseEvent(QKeyEvent* event) {
  // A held key can send auto-repeat releases; they must not count as letting go.
  if (event->key() != Qt::Key_Escape || event->isAutoRepeat()) return QDialog::keyReleaseEvent(event);
  if (escapePressed_) close();
  escapePressed_ = false;
}
