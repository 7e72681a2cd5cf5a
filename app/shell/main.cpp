// Program entry of Talvoren: the installation step of a first start, start-up, then the
// message loop until a confirmed quit.
#include <cstdio>
#include <cstring>

#include "app/exam/exam_table.h"
#include "app/install/first_start.h"
#include "app/shell/application.h"
#include "app/shell/qt_services.h"

#ifndef TALVOREN_VERSION
#define TALVOREN_VERSION "unknown"
#endif

// "--version" and "--help" alone, as installed programs answer them, print and end before any
// window opens; every other argument is left unread, as always.
static bool AnswersInformationOption(int argc, char** argv, int& status) {
  if (argc != 2) return false;
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("talvoren (Talvoren) %s\n", TALVOREN_VERSION);
  } else if (std::strcmp(argv[1], "--help") == 0) {
    std::printf(
        "usage : talvoren\n"
        "Talvoren calcule le poids id\xC3\xA9"
        "al, minimal et maximal d'une personne d'apr\xC3\xA8s sa\n"
        "taille et garde l'historique dat\xC3\xA9 de ses pes\xC3\xA9"
        "es, dans ~/Talvoren/.\n"
        "  --help     affiche cette aide\n"
        "  --version  affiche la version\n"
        "Voir aussi talvoren(1) et dbftool(1).\n");
  } else {
    return false;
  }
  status = std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
  return true;
}

int main(int argc, char** argv) {
  int status = 0;
  if (AnswersInformationOption(argc, argv, status)) return status;
  app::TEventLoop event_loop(argc, argv);
  app::QtServices services;
  const app::AppSettings settings = app::AppSettings::Default();
  try {
    app::InstallDeliveredData(settings.data_dir, app::DeliveredDataDir());
  } catch (const std::exception& e) {
    services.Get().boxes->Stop(nullptr, QString::fromUtf8(app::kStartupFailureTitle),
                               QString::fromUtf8(e.what()));
    return 1;
  }
  return app::RunTalvoren(
      settings, services.Get(), &app::OpenExamTable,
      [&](app::TApplication& talvoren) { services.SetMainWindow(talvoren.PrincipalForm()); });
}
