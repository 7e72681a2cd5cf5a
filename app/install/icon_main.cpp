// Writes the application icon, the logo of our artwork, as PNG files in the hicolor theme's
// layout: OUTDIR/<side>x<side>/apps/talvoren.png for the usual sizes.
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <cstdio>

#include "app/controls/artwork.h"

int main(int argc, char** argv) {
  QGuiApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: talvoren_icons OUTDIR\n");
    return 2;
  }
  for (const int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const QString folder =
        QStringLiteral("%1/%2x%2/apps").arg(QString::fromLocal8Bit(argv[1])).arg(side);
    if (!QDir().mkpath(folder) ||
        !app::Logo(side).save(folder + QStringLiteral("/talvoren.png"), "PNG")) {
      std::fprintf(stderr, "Cannot write the icon of %d pixels in %s.\n", side, qPrintable(folder));
      return 1;
    }
  }
  return 0;
}
