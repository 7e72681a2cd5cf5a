// Program entry while the engine's dataset is not there yet: the splash and the about window.
#include <QApplication>
#include <QTimer>

#include "app/demarrage.h"
#include "app/propos.h"
#include "app/qt_services.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  app::QtServices services;
  app::TSplashForm splash(services.Get().sleeper);
  splash.show();
  QTimer::singleShot(2500, &application, &QApplication::quit);
  return application.exec();
}
