// The splash window shown during start-up.
#pragma once

#include <QWidget>

namespace app {

class Sleeper;

// Client area 372 x 234, white, fixed size, always on top, centred, no title bar: a picture band
// at the top and at the bottom, a picture between them, the name as a large shadowed label, the
// logo and the maker's line.
class TSplashForm : public QWidget {
 public:
  explicit TSplashForm(Sleeper* sleeper);
  // Shows the window and paints it at once, before any other work: under a window manager it
  // first waits (a few seconds at most) until the window is on the screen, since a window
  // painted before it is mapped shows nothing.
  void ShowPainted();
  // The close handler: pauses 2500 ms (the thread does nothing else), then the splash hides.
  void FormClose();

 private:
  Sleeper* sleeper_;
};

}  // namespace app
