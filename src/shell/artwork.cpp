/*
 * Paints the program's pictures with QPainter instead of loading image files. DrawMark scales the
 * film badge to the rectangle it is given, so the same code serves the header, the About picture
 * and the icon sizes. ProgramIcon prefers the desktop theme's icon over the painted one. QPixmap
 * needs the GUI application object, so nothing here may run before that exists.
 */
#include "shell/artwork.h"

#include <QCoreApplication>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "shell/install_layout.h"

namespace {

// A strip of film with a play sign: the program's mark.
void DrawMark(QPainter& p, const QRectF& r) {
  QPainterPath body;
  body.addRoundedRect(r, r.width() * 0.18, r.width() * 0.18);
  QLinearGradient g(r.topLeft(), r.bottomRight());
  g.setColorAt(0, QColor("#ff9a3c"));
  g.setColorAt(1, QColor("#d8431f"));
  p.fillPath(body, g);
  p.setPen(QPen(QColor(255, 255, 255, 120), r.width() * 0.02));
  p.drawPath(body);
  // Both hole columns keep 0.7 of a hole from their edge. In a 72 pixel square a hole is 6.48
  // wide, the first starts 8.64 below the top and each next one 12.96 lower, so the fifth starts
  // at 60.48 and still fits.
  const qreal hole = r.width() * 0.09;
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 150));
  for (int i = 0; i < 5; ++i) {
    const qreal y = r.top() + r.height() * (0.12 + i * 0.18);
    p.drawRoundedRect(QRectF(r.left() + hole * 0.7, y, hole, hole * 0.9), 1, 1);
    p.drawRoundedRect(QRectF(r.right() - hole * 1.7, y, hole, hole * 0.9), 1, 1);
  }
  QPolygonF play;
  play << QPointF(r.left() + r.width() * 0.38, r.top() + r.height() * 0.28)
       << QPointF(r.left() + r.width() * 0.70, r.center().y())
       << QPointF(r.left() + r.width() * 0.38, r.top() + r.height() * 0.72);
  p.setBrush(Qt::white);
  p.drawPolygon(play);
}

}  // namespace

QPixmap HeaderPicture(int width, int height) {
  QPixmap pix(width, height);
  QPainter p(&pix);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, width, height);
  sky.setColorAt(0, QColor("#0d2a4a"));
  sky.setColorAt(0.55, QColor("#1b5a86"));
  sky.setColorAt(1, QColor("#2a8aa8"));
  p.fillRect(pix.rect(), sky);
  // Soft light and a few wide arcs behind the text.
  QRadialGradient glow(width * 0.78, -height * 0.2, width * 0.5);
  glow.setColorAt(0, QColor(255, 255, 255, 70));
  glow.setColorAt(1, QColor(255, 255, 255, 0));
  p.fillRect(pix.rect(), glow);
  // At height 100 the centre lies at y = 160 and the vertical radii are 110, 140 and 170, so the
  // tops come to 50, 20 and -10. The arcs must come before DrawMark, which leaves a white brush
  // set that would fill them.
  p.setPen(QPen(QColor(255, 255, 255, 28), 14));
  for (int i = 0; i < 3; ++i)
    p.drawEllipse(QPointF(width * 0.9, height * 1.6), width * (0.35 + 0.12 * i), height * (1.1 + 0.3 * i));
  DrawMark(p, QRectF(18, 14, 72, 72));
  QFont title("DejaVu Sans", 30, QFont::Bold);
  p.setFont(title);
  p.setPen(QColor(0, 0, 0, 90));
  p.drawText(QPointF(108, 55), "Zelvo");
  p.setPen(Qt::white);
  p.drawText(QPointF(106, 53), "Zelvo");
  QFont sub("DejaVu Sans", 11);
  p.setFont(sub);
  p.setPen(QColor("#cfe6f5"));
  p.drawText(QPointF(108, 78), QCoreApplication::translate("Artwork", "Flash Video To Desktop Software"));
  p.setPen(QPen(QColor("#ff9a3c"), 3));
  // A 3 pixel pen centred 1.5 above the bottom covers exactly the last three rows, 97 to 100 at
  // height 100.
  p.drawLine(QPointF(0, height - 1.5), QPointF(width, height - 1.5));
  return pix;
}

QPixmap AboutPicture(int width, int height) {
  QPixmap pix(width, height);
  QPainter p(&pix);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 0, height);
  g.setColorAt(0, QColor("#123a63"));
  g.setColorAt(1, QColor("#2a8aa8"));
  p.fillRect(pix.rect(), g);
  // For 350 x 302 the mark is 147 wide and starts at y = 36.24; the name's box then starts at
  // 191.24 and the line below it at 233.24.
  const qreal side = width * 0.42;
  DrawMark(p, QRectF((width - side) / 2, height * 0.12, side, side));
  p.setPen(Qt::white);
  p.setFont(QFont("DejaVu Sans", 26, QFont::Bold));
  p.drawText(QRectF(0, height * 0.12 + side + 8, width, 44), Qt::AlignHCenter | Qt::AlignVCenter, "Zelvo");
  p.setFont(QFont("DejaVu Sans", 10));
  p.setPen(QColor("#cfe6f5"));
  p.drawText(QRectF(0, height * 0.12 + side + 50, width, 24), Qt::AlignHCenter | Qt::AlignVCenter,
             QCoreApplication::translate("Artwork", "Download, convert and play Flash video"));
  return pix;
}

QIcon ApplicationIcon() {
  QIcon icon;
  for (int size : {16, 22, 32, 48, 64}) {
    QPixmap pix(size, size);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    // Each size is painted anew rather than scaled. The half-pixel inset keeps the outline inside
    // the pixmap.
    DrawMark(p, QRectF(0.5, 0.5, size - 1, size - 1));
    p.end();
    icon.addPixmap(pix);
  }
  return icon;
}

// The fallback is an ordinary argument, so it is painted on every call, even when the theme has
// the icon.
QIcon ProgramIcon() { return QIcon::fromTheme(kApplicationId, ApplicationIcon()); }

QIcon WebButtonIcon() {
  QPixmap pix(32, 32);
  pix.fill(Qt::transparent);
  QPainter p(&pix);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF ball(3, 3, 26, 26);
  p.setPen(QPen(Qt::white, 2));
  p.setBrush(QColor(255, 255, 255, 40));
  p.drawEllipse(ball);
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QRectF(10, 3, 12, 26));
  p.drawLine(QPointF(16, 3), QPointF(16, 29));
  p.drawLine(QPointF(3, 16), QPointF(29, 16));
  // These lines lie 6.5 from the centre, where the circle of radius 13 is about 11.3 wide to each
  // side; reaching out 10, they stay inside it.
  p.drawLine(QPointF(6, 9.5), QPointF(26, 9.5));
  p.drawLine(QPointF(6, 22.5), QPointF(26, 22.5));
  p.end();
  return QIcon(pix);
}
