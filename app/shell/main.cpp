// Program entry of Talvoren: the installation step of a first start, start-up, then the
// message loop until a confirmed quit.
#include "app/exam/exam_table.h"
#include "app/install/first_start.h"
#include "app/shell/application.h"
#include "app/shell/qt_services.h"

int main(int argc, char** argv) {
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
