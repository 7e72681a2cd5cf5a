// Reads the screen of the running X display for the window-manager tests.
//
//   screen_probe X Y W H
//
// Prints the number of distinct colours in that rectangle of the screen: a window that was
// never painted shows one colour (the root's, or none), a painted splash many.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <cstdio>
#include <cstdlib>
#include <set>

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  QGuiApplication application(argc, argv);
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return 1;
  const QImage image = screen
                           ->grabWindow(0, std::atoi(argv[1]), std::atoi(argv[2]),
                                        std::atoi(argv[3]), std::atoi(argv[4]))
                           .toImage();
  std::set<QRgb> colours;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y));
  }
  std::printf("%zu\n", colours.size());
  return 0;
}
