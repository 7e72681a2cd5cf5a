// Program entry of Talvoren: start-up, then the message loop until a confirmed quit.
#include "app/application.h"
#include "app/exam_table.h"
#include "app/qt_services.h"

int main(int argc, char** argv) {
  app::TalvorenApplication application(argc, argv);
  app::QtServices services;
  app::TApplication talvoren(app::AppSettings::Default(), services.Get(), &app::OpenExamTable);
  application.SetErrorHandler(talvoren.Errors());
  if (!talvoren.Start()) return 1;
  services.SetMainWindow(talvoren.PrincipalForm());
  return talvoren.Run();
}
