// The application's pictures, drawn by our own code: backgrounds, picture strips, the logo
// and the button pictures. Everything is painted at the size asked for.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <QSize>

class QPainter;

namespace app {

// The palette shared by every window.
namespace colors {
inline const QColor kOliveDark(62, 70, 18);
inline const QColor kOlive(128, 128, 0);
inline const QColor kOliveLight(168, 172, 60);
inline const QColor kLightYellow(255, 255, 192);
inline const QColor kChartOlive(100, 100, 0);
}  // namespace colors

enum class Picture {
  kNew,
  kValidate,
  kModify,
  kCancel,
  kDelete,
  kPrint,
  kAbout,
  kQuit,  // large buttons
  kFirst,
  kPrior,
  kNext,
  kLast,  // navigation
  kSearch,
  kSelect,
  kRemarks,
  kCopy,
  kSave,
  kHelp,
  kRestore,  // icon column
  kPdf,
  kChart,  // saving as PDF, the weight history
  kLeaf,
  kScale,
  kHeart  // decorations
};

QPixmap MainBackground(QSize size);    // the main window's background
QPixmap SplashBackground(QSize size);  // fills the splash between its bands
QPixmap PictureBand(QSize size);       // the splash's top and bottom bands
QPixmap SideStrip(QSize size);
// The same strip drawn as shapes into `r` of any painter (printer, PDF): the pixmap above is
// this drawing at `r`'s size.
void PaintSideStrip(QPainter& painter, const QRectF& r);  // the about window's strip on the left
QPixmap AboutBackground(QSize size);
QPixmap Logo(int side);  // the 70 x 70 logo (any side)
QPixmap ButtonPicture(Picture picture, int side, bool pressed = false);

}  // namespace app
