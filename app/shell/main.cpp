// Program entry of Talvoren: start-up, then the message loop until a confirmed quit.
#include "app/exam/exam_table.h"
#include "app/shell/application.h"
#include "app/shell/qt_services.h"

int main(int argc, char** argv) {
  app::TalvorenApplication application(argc, argv);
  app::QtServices services;
  return app::RunTalvoren(
      app::AppSettings::Default(), services.Get(), &app::OpenExamTable,
      [&](app::TApplication& talvoren) { services.SetMainWindow(talvoren.PrincipalForm()); });
}
