/*
 * Turns one row of a fixed colour table into the look of the whole program. PaletteOf gives the
 * colours the style paints with, SheetOf the accents for buttons, tabs, group boxes and the menu
 * bar, and ApplySkin sets both on the application. The first skin applied also installs the
 * Fusion-based style, which stays for the later ones. One global keeps the number of the last
 * skin: it spares a repeated call and tells whether the style is in yet.
 */
#include "shell/skins.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>
#include <iterator>

#include "shell/setting_keys.h"

namespace {

// Colours are texts that QColor parses, such as "#f3f4f6". The table fills the fields by position
// and all but the radius have one type, so a field moved here must move in every row too: a mix-up
// still compiles.
struct Skin {
  const char* name;
  // Palette
  const char* window;
  const char* windowText;
  const char* base;
  const char* alternateBase;
  const char* text;
  const char* button;
  const char* buttonText;
  const char* highlight;
  const char* highlightedText;
  const char* disabledText;
  // Style sheet accents
  const char* buttonTop;
  const char* buttonBottom;
  const char* buttonBorder;
  const char* hover;
  // Fills the tab page as well as the selected tab, so the two look like one surface.
  const char* tabSelected;
  const char* tabText;
  const char* groupTitle;
  const char* menuBar;
  const char* menuBarText;
  int radius;
};

// The names are shown in the user's language; a skin is stored by its number.
// clang-format off
const Skin kSkins[] = {
    {QT_TRANSLATE_NOOP("Skins", "Light Windows"), "#f3f4f6", "#1d1f23", "#ffffff", "#f5f8fc", "#1d1f23", "#e9ebee",
     "#1d1f23",       "#2f74d0", "#ffffff", "#9a9ea5", "#fdfdfe", "#e4e7eb", "#adb3bc",
     "#d8e7fa",       "#ffffff", "#1d1f23", "#2f74d0", "#fbfbfc", "#1d1f23", 3},
    {QT_TRANSLATE_NOOP("Skins", "Windows Neutral"), "#d9d5cc", "#2c2a26", "#f6f4ef", "#ece8df", "#2c2a26", "#cfcabe",
     "#2c2a26",         "#6d7f8c", "#ffffff", "#8f8a80", "#e4e0d7", "#c6c0b3", "#8f897b",
     "#e9e3d3",         "#eeebe4", "#2c2a26", "#55524b", "#cdc8bc", "#2c2a26", 2},
    {QT_TRANSLATE_NOOP("Skins", "Windows Vista"), "#b9cde3", "#0f2338", "#ffffff", "#eef4fb", "#0f2338", "#d2e4f6",
     "#0f2338",       "#3399ff", "#ffffff", "#7890a8", "#f4f9ff", "#a4c5e8", "#557fae",
     "#bfe3ff",       "#e9f2fb", "#0f2338", "#1e5aa0", "#1c3553", "#ffffff", 4},
    {QT_TRANSLATE_NOOP("Skins", "Wood Skin"), "#6e4b2a", "#fbeed6", "#f8eedc", "#efe0c5", "#3a2613", "#91623a",
     "#fff4e0",   "#c98a35", "#1f1307", "#b59a7c", "#b07c48", "#7c5029", "#4a2f15",
     "#d9a25c",   "#86592f", "#fff4e0", "#f6d9a6", "#4e3219", "#fbeed6", 5},
    {QT_TRANSLATE_NOOP("Skins", "Office Style"), "#d6e4f5", "#15428b", "#ffffff", "#eef4fc", "#15325c", "#e4eefa",
     "#15428b",      "#f6c45a", "#1a1a1a", "#8ea5c4", "#f7fbff", "#c7dcf4", "#8db2e3",
     "#ffe29a",      "#ffffff", "#15428b", "#15428b", "#c4d9f2", "#15428b", 3},
};
// clang-format on
// The stored skin index is checked against the count its setting declares.
static_assert(std::size(kSkins) == kSkinCount);

// -1 until ApplySkin first takes effect, which is also the sign that TSkinStyle is not installed
// yet.
int g_current = -1;

// Fusion, with the menu bar's overflow button drawn here: Fusion reads that icon from PNG files, and the
// program's first PNG read opens every image-format plugin, some milliseconds at start for a button that only
// shows when the menus do not fit.
class TSkinStyle : public QProxyStyle {
 public:
  TSkinStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}
  QIcon standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const override {
    if (which != SP_ToolBarHorizontalExtensionButton && which != SP_ToolBarVerticalExtensionButton)
      return QProxyStyle::standardIcon(which, option, widget);
    const QColor color = (widget ? widget->palette() : QApplication::palette()).color(QPalette::ButtonText);
    QIcon icon;
    for (int size : {16, 32}) {
      QPixmap pix(size, size);
      pix.fill(Qt::transparent);
      QPainter p(&pix);
      p.setRenderHint(QPainter::Antialiasing);
      // The line grows with the icon: 1.6 pixels at size 16, 3.2 at 32.
      p.setPen(QPen(color, size / 10.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      if (which == SP_ToolBarVerticalExtensionButton) {
        // Turns the drawing from pointing right to pointing down: a point (x, y) lands at (size -
        // y, x). The shift is needed because the rotation alone would put it left of the pixmap.
        p.translate(size, 0);
        p.rotate(90);
      }
      // Two chevrons pointing on: more is there.
      for (qreal x : {0.3, 0.55}) {
        // At size 16 the first chevron runs from (4.8, 4.8) to its tip at (7.2, 8) and back to
        // (4.8, 11.2); the second is the same, 4 pixels further on.
        const QPointF points[] = {{size * x, size * 0.3}, {size * (x + 0.15), size * 0.5}, {size * x, size * 0.7}};
        p.drawPolyline(points, 3);
      }
      p.end();
      icon.addPixmap(pix);
    }
    return icon;
  }
};

QPalette PaletteOf(const Skin& s) {
  QPalette p;
  p.setColor(QPalette::Window, QColor(s.window));
  p.setColor(QPalette::WindowText, QColor(s.windowText));
  p.setColor(QPalette::Base, QColor(s.base));
  p.setColor(QPalette::AlternateBase, QColor(s.alternateBase));
  p.setColor(QPalette::Text, QColor(s.text));
  p.setColor(QPalette::Button, QColor(s.button));
  p.setColor(QPalette::ButtonText, QColor(s.buttonText));
  p.setColor(QPalette::Highlight, QColor(s.highlight));
  p.setColor(QPalette::HighlightedText, QColor(s.highlightedText));
  p.setColor(QPalette::ToolTipBase, QColor(s.base));
  p.setColor(QPalette::ToolTipText, QColor(s.text));
  p.setColor(QPalette::PlaceholderText, QColor(s.disabledText));
  p.setColor(QPalette::Link, QColor(s.groupTitle));
  // These must come after the calls above: setColor without a group sets the active, inactive and
  // disabled colours alike and would overwrite them.
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, QColor(s.disabledText));
  return p;
}

QString SheetOf(const Skin& s) {
  // The arguments go in by number, lowest first: the nine texts fill %1 to %9, the radius then
  // takes %10, and the last three take %11 to %13. With radius 3, "%10px" becomes "3px". A
  // placeholder added in between shifts the later ones, so the calls must change with it.
  return QStringLiteral(
             "QPushButton { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2);"
             " border: 1px solid %3; border-radius: %10px; padding: 4px 12px; color: %11; }"
             "QPushButton:hover { background: %4; }"
             "QPushButton:pressed { background: %2; }"
             "QPushButton:disabled { color: %12; }"
             "QTabWidget::pane { border: 1px solid %3; background: %13; top: -1px; }"
             "QTabBar::tab { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2);"
             " border: 1px solid %3; padding: 5px 10px; margin-right: 1px; color: %11;"
             " border-top-left-radius: %10px; border-top-right-radius: %10px; }"
             "QTabBar::tab:selected { background: %5; color: %6; border-bottom-color: %5; }"
             "QTabBar::tab:!selected:hover { background: %4; }"
             "QGroupBox { border: 1px solid %3; border-radius: %10px; margin-top: 10px; padding-top: 6px; }"
             "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 3px; color: %7; font-weight: bold; }"
             "QMenuBar { background: %8; color: %9; }"
             "QMenuBar::item { background: transparent; padding: 3px 8px; }"
             "QMenuBar::item:selected { background: %4; color: #1a1a1a; border-radius: 2px; }")
      .arg(s.buttonTop, s.buttonBottom, s.buttonBorder, s.hover, s.tabSelected, s.tabText, s.groupTitle, s.menuBar,
           s.menuBarText)
      .arg(s.radius)
      .arg(s.buttonText, s.disabledText, s.tabSelected);
}

}  // namespace

// The list is in table order, so a name's position is the index ApplySkin takes. Translation
// happens at each call, so the names follow the translator installed at that time.
QStringList SkinNames() {
  QStringList names;
  for (const Skin& s : kSkins) names << QCoreApplication::translate("Skins", s.name);
  return names;
}

void ApplySkin(int index) {
  // A bad index, the skin already in use, or no application object yet: g_current stays as it is,
  // so a later valid call still takes effect.
  if (index < 0 || index >= static_cast<int>(std::size(kSkins)) || index == g_current || !qApp) return;
  if (g_current < 0) QApplication::setStyle(new TSkinStyle);
  const Skin& s = kSkins[index];
  QApplication::setPalette(PaletteOf(s));
  qApp->setStyleSheet(SheetOf(s));
  g_current = index;
}

int CurrentSkin() { return g_current; }
