// Screenshots of the exam history and the reports.
#include "app/screenshots/history_screenshots.h"

#include <QApplication>
#include <QFileInfo>
#include <cstdio>

#include "app/controls/controls.h"
#include "app/controls/key_filters.h"
#include "app/exam/ansi_text.h"
#include "app/exam/exam_table.h"
#include "app/reports/impression.h"
#include "app/reports/impression1.h"
#include "app/reports/page_images.h"
#include "app/shell/application.h"
#include "app/windows/fiches.h"
#include "app/windows/historique.h"
#include "app/windows/remarques.h"
#include "dbf/dataset/dbf_dataset.h"

namespace app {

namespace {

// Fills the exam table with two persons, runs the application on it and saves what its windows,
// reports and save buttons produce. SaveHistoryScreenshots adds the rows first, before its
// application opens the table, then starts a TApplication whose printer, file chooser and message
// boxes are local objects: pages are kept in memory, PDF paths are set in advance and no dialog
// waits for an answer. The steps for one person share a table filter and the page printer, which
// SavePages empties after each report. A failed file turns the final result false but does not
// stop the run.
bool Save(QWidget* window, const QString& path) {
  window->show();
  QApplication::processEvents();
  const bool saved = window->grab().save(path);
  std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(path));
  return saved;
}

// Clicks the picture button `name` of `window`, as the user does.
bool Press(QWidget* window, const char* name) {
  auto* button = window->findChild<TPictureButton*>(QString::fromLatin1(name));
  // The lookup is by Qt object name and type, so renaming a button in its window makes this step
  // fail at run time, not at compile time.
  if (!button) {
    std::printf("FAILED no button %s\n", name);
    return false;
  }
  button->Click();
  return true;
}

// Writes the collected pages as stem-page1.png, stem-page2.png and so on, numbered from 1.
bool SavePages(TPageImagePrinter& printer, const QString& stem) {
  // A report that produced no page counts as a failure, although the loop below then has nothing
  // to report.
  bool ok = !printer.pages.empty();
  for (size_t i = 0; i < printer.pages.size(); ++i) {
    const QString path = stem + QStringLiteral("-page%1.png").arg(i + 1);
    const bool saved = printer.pages[i].save(path);
    std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(path));
    ok &= saved;
  }
  // The same printer serves the next report, whose files would otherwise begin with these pages
  // again.
  printer.pages.clear();
  return ok;
}

// Writes through its own dataset and closes it at the end, so that the application opens a table
// that already holds the rows. Both persons get the same birth date and height; only names, exam
// dates, weights and remarks vary.
void AddPersons(const AppSettings& settings) {
  dbf::TDbfDataset ds;
  ds.SetFilePath(settings.data_dir.toStdString());
  ds.SetTableName(kTableName);
  ds.Open();
  auto add = [&](const char* nom, const char* prenom, int day, int month, int year, int actuel,
                 const char* remarks) {
    ds.Insert();
    ds.FieldByName("NOM")->SetText(nom);
    ds.FieldByName("PRENOM")->SetText(ToAnsi(QString::fromUtf8(prenom)));
    ds.FieldByName("NAISSANCE")->SetText("03/04/1975");
    char date[16];
    std::snprintf(date, sizeof date, "%02d/%02d/%04d", day, month, year);
    ds.FieldByName("EXAMEN")->SetText(date);
    ds.FieldByName("TAILLE")->SetText("168");
    // The factor 1.68 is the height of 168 written above, in metres; the two must change together.
    // The ideal weight comes to 21.75 * 2.8224 = 61.39.
    const double ideal = 21.75 * 1.68 * 1.68;
    // Two decimals with a comma, as the table's texts are written: 61.3872 becomes "61,39".
    auto text = [](double v) {
      QString s = QString::number(v, 'f', 2);
      return ToAnsi(s.replace(QLatin1Char('.'), QLatin1Char(',')));
    };
    ds.FieldByName("ACTUEL")->SetText(std::to_string(actuel));
    ds.FieldByName("IDEAL")->SetText(text(ideal));
    ds.FieldByName("MINIMAL")->SetText(text(18.5 * 1.68 * 1.68));
    ds.FieldByName("MAXIMAL")->SetText(text(25 * 1.68 * 1.68));
    // For a weight of 68 this gives "6,61"; the share below is taken of the current weight, not
    // the ideal one, giving "9,72", and the ratio with its four decimals is "1,1077".
    ds.FieldByName("DIFFERENCE")->SetText(text(actuel - ideal));
    ds.FieldByName("POURCENT")->SetText(text((actuel - ideal) * 100 / actuel));
    ds.FieldByName("RAPPORT")->SetText(
        ToAnsi(QString::number(actuel / ideal, 'f', 4).replace('.', ',')));
    // Without remarks the field is left untouched rather than set to an empty text.
    if (remarks) ds.FieldByName("REMARQUES")->SetText(ToAnsi(QString::fromUtf8(remarks)));
    ds.Post();
  };
  add("MARTIN", "Anne", 12, 1, 2026, 68, "Premier examen.");
  add("MARTIN", "Anne", 9, 2, 2026, 66,
      "Bonne évolution depuis le premier examen : alimentation équilibrée, marche quotidienne "
      "d'une demi-heure.\r\nProchain rendez-vous dans un mois.");
  // Forty exams, enough rows to exercise long lists. The day cycles through 1, 8, 15 and 22, so it
  // is valid in every month; the month advances by one each time and the year after twelve. The
  // weight loses 1 every second exam: i = 0 gives 01/01/2020 with 90, i = 39 gives 22/04/2023 with
  // 71 and the only remark.
  for (int i = 0; i < 40; ++i) {
    add("LEGRAND", "Jean-Pierre", 1 + (i * 7) % 28, 1 + i % 12, 2020 + i / 12, 90 - i / 2,
        i == 39 ? "Suivi régulier." : nullptr);
  }
  ds.Close();
}

// "Enregistrer en PDF" answered with a fixed path: the same code as the user's, without a
// dialog.
class FixedFileChooser : public FileChooser {
 public:
  QString ChooseSaveFile(QWidget*, const QString&, const QString&, const QString&) override {
    return path;
  }
  // Must be set before a save button is pressed, since the chooser answers whatever it holds at
  // that moment.
  QString path;
};

// The message boxes of the screenshots: nothing is shown, every question is answered "Oui".
class QuietBoxes : public MessageBoxes {
 public:
  bool Confirm(QWidget*, const QString&, const QString&) override { return true; }
  void Inform(QWidget*, const QString&, const QString&) override {}
  void Warn(QWidget*, const QString&, const QString& text) override { Said(text); }
  void Stop(QWidget*, const QString&, const QString& text) override { Said(text); }

 private:
  // A warning or error text goes to the console with the same FAILED prefix as the files, so a
  // failed start still leaves its reason there.
  static void Said(const QString& text) { std::printf("FAILED %s\n", qPrintable(text)); }
};

// QFileInfo gives size 0 for a file that does not exist, so a missing file and an empty one both
// fail.
bool Written(const QString& path) {
  const bool written = QFileInfo(path).size() > 0;
  std::printf("%s %s (%lld bytes)\n", written ? "wrote" : "FAILED", qPrintable(path),
              static_cast<long long>(QFileInfo(path).size()));
  return written;
}

}  // namespace

bool SaveHistoryScreenshots(const AppSettings& settings, const Services& services,
                            const QString& out) {
  AddPersons(settings);
  // These three are declared before the application because it keeps pointers to them: locals are
  // destroyed in reverse order, so they outlive it.
  TPageImagePrinter printer(110);
  FixedFileChooser files;
  QuietBoxes boxes;
  // Changed on a copy, so the caller's services keep their own printer, chooser and boxes.
  Services with_pages = services;
  with_pages.printer = &printer;
  with_pages.files = &files;
  with_pages.boxes = &boxes;
  TApplication application(settings, with_pages, &OpenExamTable);
  if (!application.Start()) return false;
  TPrincipalForm* form = application.PrincipalForm();
  bool ok = true;
  struct Person {
    const char* nom;
    const char* prenom;
    const char* stem;
  };
  for (const Person& person : {Person{"MARTIN", "Anne", "anne-martin"},
                               Person{"LEGRAND", "Jean-Pierre", "jean-pierre-legrand"}}) {
    dbf::TDataSet* ds = form->Dbf1();
    // Moves to a row of this person before the filter is set; the table may hold other persons
    // too.
    ds->Locate("NOM;PRENOM",
               {dbf::TVariant(std::string(person.nom)), dbf::TVariant(std::string(person.prenom))},
               0);
    ExamTable* table = form->Table();
    // The filter is switched off while its expression is replaced, then on again, so that the
    // list, the reports and the chart cover one person.
    table->SetFiltered(false);
    table->SetFilter(BuildPersonFilter(person.nom, person.prenom));
    table->SetFiltered(true);
    const QString stem = out + QStringLiteral("/") + QString::fromLatin1(person.stem);
    ds->Last();
    ok &= Save(application.Form1(), stem + QStringLiteral("-list.png"));
    // Printing goes to the page printer given in the services, which is why SavePages must follow
    // each Print before the next one starts.
    application.ReportImage1()->Print();
    ok &= SavePages(printer, stem + QStringLiteral("-list-report"));
    application.ReportImage()->Print();
    ok &= SavePages(printer, stem + QStringLiteral("-sheet"));
    ok &= Save(application.Form3(), stem + QStringLiteral("-remarks.png"));
    application.Form3()->hide();
    // The PDF files, through the buttons "Enregistrer en PDF" of the sheet and of the list.
    files.path = stem + QStringLiteral("-sheet.pdf");
    // The path is set first because the click asks the chooser for it. If the button is not found,
    // the file is not checked at all.
    ok &= Press(form, "Image23") && Written(files.path);
    files.path = stem + QStringLiteral("-list.pdf");
    ok &= Press(application.Form1(), "Image7") && Written(files.path);
    // The weight history chart, its window and its page.
    THistoryForm* history = application.HistoryForm();
    // The history window is created once and kept, so for the second person it has to be reloaded
    // to show the new rows.
    history->Reload();
    ok &= Save(history, stem + QStringLiteral("-history.png"));
    history->Image4Click();
    ok &= SavePages(printer, stem + QStringLiteral("-history-report"));
    files.path = stem + QStringLiteral("-history.pdf");
    history->Image7Click();
    ok &= Written(files.path);
    history->hide();
    application.Form1()->hide();
    // Leaves the whole table visible again, so that the next person can be located.
    table->SetFiltered(false);
  }
  return ok;
}

}  // namespace app
