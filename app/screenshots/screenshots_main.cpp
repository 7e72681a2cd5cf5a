// Renders the windows offscreen to PNG files: splash, main window (empty table, and a row with
// figures and remarks), about and help windows.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

#include "app/exam/exam_table.h"
#include "app/screenshots/history_screenshots.h"
#include "app/shell/application.h"
#include "app/shell/demarrage.h"
#include "app/shell/help_window.h"
#include "app/shell/propos.h"
#include "app/shell/qt_services.h"
#include "dbf/dataset/dbf_dataset.h"

namespace {

// Renders the application's windows to PNG files in the folder given as first argument, and exits
// with 1 if a step failed. The splash, about and help windows are built on their own; the main
// window comes from two successive TApplication runs on a table in a temporary directory, before
// and after AddExam writes a row. That same table then goes to SaveHistoryScreenshots. The order
// matters, since each stage builds on the table left by the one before, and the sleeper here
// returns at once so that no pause delays the run.
class NoSleep : public app::Sleeper {
 public:
  void SleepMs(int) override {}
};

bool Save(QWidget* window, const QString& path) {
  window->show();
  QApplication::processEvents();
  const bool saved = window->grab().save(path);
  std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(path));
  return saved;
}

// Lets the external tool create the table files in `dir`. A tool that cannot start or runs longer
// than 30 seconds makes waitForFinished false, and its exit code is then not consulted.
bool InstallTable(const QString& dir) {
  QProcess tool;
  tool.start(QStringLiteral(DBFTOOL_PATH), {QStringLiteral("install-data"), dir});
  return tool.waitForFinished(30000) && tool.exitCode() == 0;
}

void AddExam(const QString& dir) {
  dbf::TDbfDataset ds;
  ds.SetFilePath(dir.toStdString() + "/");
  ds.SetTableName(app::kTableName);
  ds.Open();
  // Each row must give all 11 pairs: a shorter one would be padded with null names, which the loop
  // would pass to FieldByName. The figures agree with each other: 1.75 squared is 3.0625, times
  // 21.75 gives 66,61, and 70 less that is 3,39.
  const std::pair<const char*, const char*> rows[][11] = {
      {{"NOM", "DURAND"},
       {"PRENOM", "Paul"},
       {"NAISSANCE", "12/05/1980"},
       {"EXAMEN", "20/12/2026"},
       {"TAILLE", "175"},
       {"ACTUEL", "70"},
       {"IDEAL", "66,61"},
       {"MINIMAL", "56,66"},
       {"MAXIMAL", "76,56"},
       {"DIFFERENCE", "3,39"},
       {"REMARQUES", "Suivi mensuel, bonne forme."}}};
  for (const auto& row : rows) {
    ds.Insert();
    for (const auto& [name, text] : row) ds.FieldByName(name)->SetText(text);
    ds.Post();
  }
  ds.Close();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  // Done here because the splash and about windows are drawn before any TApplication has started.
  app::InstallFontSubstitutes();
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
  QDir().mkpath(out);
  app::QtServices qt;
  NoSleep no_sleep;
  app::Services services = qt.Get();
  services.sleeper = &no_sleep;
  bool ok = true;

  app::TSplashForm splash(services.sleeper);
  ok &= Save(&splash, out + "/splash.png");
  splash.hide();
  app::TForm2 about(services.urls, nullptr);
  ok &= Save(&about, out + "/about.png");
  about.hide();

  QTemporaryDir data;
  const app::AppSettings settings = app::AppSettings::InDirectory(data.path());
  QFile::copy(QStringLiteral(TALVOREN_HELP_SOURCE), settings.help_file);
  app::THelpForm help;
  help.ShowTopic(settings.help_file, 1);
  ok &= Save(&help, out + "/help.png");
  help.hide();

  // Without a table no later stage can run, so this failure ends the program instead of only
  // lowering the result.
  if (!InstallTable(data.path())) {
    std::printf("FAILED dbftool install-data\n");
    return 1;
  }
  {
    // The braces end this application, and with it its open dataset, before AddExam opens the same
    // table.
    app::TApplication empty(settings, services, &app::OpenExamTable);
    if (!empty.Start()) return 1;
    ok &= Save(empty.PrincipalForm(), out + "/main-empty.png");
  }
  AddExam(data.path());
  {
    app::TApplication filled(settings, services, &app::OpenExamTable);
    if (!filled.Start()) return 1;
    ok &= Save(filled.PrincipalForm(), out + "/main-row.png");
  }
  ok &= app::SaveHistoryScreenshots(settings, services, out);
  return ok ? 0 : 1;
}
