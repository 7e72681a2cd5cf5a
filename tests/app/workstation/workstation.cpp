// A second workstation for the server mode's tests: the application, offscreen, on the server
// TALVOREN_DATABASE names. Once started it clicks "Modifier" on the current row and says
// "editing" (or "refused: TEXT"); then each line of standard input is one action:
// "cancel" clicks "Annuler" and says "browsing"; at the end of the input it quits.
#include <QApplication>
#include <cstdio>
#include <iostream>
#include <string>

#include "support/controls.h"
#include "support/exam_fixture.h"

namespace {

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  app::ExamFixture fixture;
  if (!fixture.Start()) {
    Say("not started");
    return 1;
  }
  app::TPrincipalForm* form = fixture.Form();
  form->show();
  app::Button(form, "Image10")->Click();
  if (!fixture.fakes.boxes.shown.empty()) {
    Say("refused: " + fixture.fakes.boxes.shown.back().text.toStdString());
  } else {
    Say(form->Dbf1()->State() == dbf::TDataSetState::dsEdit ? "editing" : "not editing");
  }
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line == "cancel") {
      app::Button(form, "Image13")->Click();
      Say(form->Dbf1()->State() == dbf::TDataSetState::dsBrowse ? "browsing" : "not browsing");
    }
  }
  fixture.Stop();
  return 0;
}
