// The splash window.
#include "app/shell/demarrage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QWindow>

#include "app/base/placement.h"
#include "app/base/services.h"
#include "app/base/settings.h"
#include "app/controls/artwork.h"
#include "app/controls/controls.h"

namespace app {

namespace {

// The longest wait for the window manager to put the splash on the screen.
constexpr int kSplashMapWaitMs = 3000;

// The label is a child of `parent`, which deletes it, so callers may drop the pointer. The pixmap
// is not scaled: callers ask the artwork function for the size of `where`, or the picture would be
// cut or leave a gap.
QLabel* PictureLabel(const QPixmap& pixmap, const QRect& where, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setPixmap(pixmap);
  label->setGeometry(where);
  return label;
}

}  // namespace

// The three pictures fill the fixed height exactly: 25 + 184 + 25 = 234. Sibling widgets stack in
// order of creation, so the title, the logo and the maker's line must be created after the
// pictures or they would be hidden behind them.
TSplashForm::TSplashForm(Sleeper* sleeper)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::SplashScreen),
      sleeper_(sleeper) {
  setObjectName(QStringLiteral("SplashForm"));
  setFixedSize(372, 234);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Qt::white);
  setPalette(palette);
  setAutoFillBackground(true);

  PictureLabel(PictureBand(QSize(372, 25)), QRect(0, 0, 372, 25), this)
      ->setObjectName(QStringLiteral("Image1"));
  PictureLabel(SplashBackground(QSize(372, 184)), QRect(0, 25, 372, 184), this)
      ->setObjectName(QStringLiteral("Image2"));
  PictureLabel(PictureBand(QSize(372, 25)), QRect(0, 209, 372, 25), this)
      ->setObjectName(QStringLiteral("Image3"));

  QFont title_font(QStringLiteral("Bookman Old Style"));
  title_font.setPointSize(26);
  title_font.setBold(true);
  auto* title = new TShadowLabel(QStringLiteral("Talvoren"), title_font, Qt::white, this);
  title->setObjectName(QStringLiteral("Label1"));
  // Centred from the label's measured width, since the font may be replaced on another machine: a
  // title 200 pixels wide starts at x = 86.
  title->move((372 - title->width()) / 2, 30);

  PictureLabel(Logo(70), QRect(151, 92, 70, 70), this)->setObjectName(QStringLiteral("Image4"));

  auto* maker = new QLabel(
      QString::fromUtf8("Logiciel développé par ") + QString::fromUtf8(kMakerName), this);
  maker->setObjectName(QStringLiteral("Label2"));
  QFont maker_font(QStringLiteral("Arial"));
  maker_font.setPointSize(9);
  maker->setFont(maker_font);
  QPalette maker_palette = maker->palette();
  maker_palette.setColor(QPalette::WindowText, colors::kLightYellow);
  maker->setPalette(maker_palette);
  maker->setAlignment(Qt::AlignCenter);
  maker->setGeometry(0, 172, 372, 20);
  CentreOnScreen(this);
}

void TSplashForm::ShowPainted() {
  show();
  QElapsedTimer waited;
  waited.start();
  QWindow* window = windowHandle();
  // Exposure is reported through the event queue, so the loop has to process events for the
  // condition to change. A missing window handle skips the wait, and the time limit lets start-up
  // go on if exposure never comes.
  while (window && !window->isExposed() && waited.elapsed() < kSplashMapWaitMs) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  // repaint() paints before it returns, whereas update() would only queue the painting behind the
  // start-up work.
  repaint();
  QApplication::processEvents();
}

// The pause comes before hide(), so the splash stays visible for its whole length. `sleeper_` is
// used unchecked and must not be null.
void TSplashForm::FormClose() {
  sleeper_->SleepMs(kSplashPauseMs);
  hide();
}

}  // namespace app
