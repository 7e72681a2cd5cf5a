// Program entry of Talvoren: start-up, then the message loop until a confirmed quit.
#include "app/application.h"
#include "app/exam_table.h"
#include "app/qt_services.h"

int main(int argc, char** argv) {
  app::TalvorenApplication application(argc, argv);
  app::QtServices services;
  return app::RunTalvoren(app::AppSettings::Default(), services.Get(), &app::OpenExamTable,
                          [&](app::TApplication& talvoren) {
                            services.SetMainWindow(talvoren.PrincipalForm());
                          });
}
