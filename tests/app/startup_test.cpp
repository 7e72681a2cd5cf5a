// Start-up: the six objects in order, a missing table, a missing index file.
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QTimer>

#include "app/controls/controls.h"
#include "app/controls/db_controls.h"
#include "app/exam/exam_table.h"
#include "support/controls.h"
#include "support/exam_fixture.h"

namespace app {
namespace {

// Runs start-up against a fresh temporary data directory and checks what the fakes recorded. Each
// test builds its own ExamFixture; InstallTable has to come before the start, and the tests that
// skip it get the missing-table failure. The last two go through RunTalvoren instead of Start, to
// check the exit code as well.
TEST(StartupTest, MissingTableEndsWithTheApplicationErrorBox) {
  ExamFixture fixture;
  EXPECT_FALSE(fixture.Start());
  ASSERT_EQ(fixture.fakes.boxes.shown.size(), 1u);
  const ShownBox& box = fixture.fakes.boxes.shown[0];
  EXPECT_EQ(box.kind, "stop");
  EXPECT_EQ(box.title, "Erreur d'application");
  // data_dir is joined to the file name without a separator, so it has to end with one itself.
  const QString expected =
      "Open: file not found: \"" + fixture.Settings().data_dir + "talvoren.dbf\".";
  EXPECT_TRUE(box.text.endsWith(expected)) << box.text.toStdString();
  EXPECT_TRUE(fixture.Application()->Created().isEmpty());
  EXPECT_EQ(fixture.Application()->PrincipalForm(), nullptr);
  // No pause is recorded, so the failure has to come before the 2500 ms splash wait of a good
  // start.
  EXPECT_TRUE(fixture.fakes.sleeper.pauses.empty());
}

TEST(StartupTest, ObjectsCreatedInOrderAndSplashPause) {
  ExamFixture fixture;
  fixture.InstallTable();
  ASSERT_TRUE(fixture.Start());
  EXPECT_EQ(fixture.Application()->Created(), (QStringList{"PrincipalForm", "Form1", "ReportImage",
                                                           "Form2", "ReportImage1", "Form3"}));
  EXPECT_EQ(fixture.fakes.sleeper.pauses, std::vector<int>{2500});
  EXPECT_EQ(fixture.Application()->HelpFile(), fixture.Settings().help_file);
  EXPECT_EQ(QCoreApplication::applicationName(), "Talvoren DBF ( Version 1.0 )");
  EXPECT_EQ(fixture.Application()->SplashForm(), nullptr);  // scheduled for destruction
}

// Qt's own dialogs speak French: its translations are loaded at start-up.
TEST(StartupTest, QtTextsAreInFrench) {
  ExamFixture fixture;
  fixture.InstallTable();
  ASSERT_TRUE(fixture.Start());
  EXPECT_TRUE(InstallQtFrench());
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Annuler");
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Directory:"), "Dossier :");
}

TEST(StartupTest, MissingIndexFileIsCreatedAndRowsComeInNameOrder) {
  ExamFixture fixture;
  fixture.InstallTable();
  // Stored in the order MARTIN, BERNARD, DURAND, so the sorted list below cannot come from
  // physical order.
  fixture.AddRows({{{"NOM", "MARTIN"}}, {{"NOM", "BERNARD"}}, {{"NOM", "DURAND"}}});
  QFile::remove(fixture.Settings().data_dir + "talvoren.mdx");
  ASSERT_TRUE(fixture.Start());
  EXPECT_TRUE(QFile::exists(fixture.Settings().data_dir + "talvoren.mdx"));
  TPrincipalForm* form = fixture.Form();
  QStringList names;
  // Moves the form's own dataset and reads the bound edit, so the check covers what the window
  // shows for each record.
  for (form->Dbf1()->First(); !form->Dbf1()->Eof(); form->Dbf1()->Next()) {
    names << EditNOM(form)->text();
  }
  EXPECT_EQ(names, (QStringList{"BERNARD", "DURAND", "MARTIN"}));
}

}  // namespace
}  // namespace app

namespace app {
namespace {

TEST(StartupTest, ProgramEndsWithExitCodeOneWithoutTable) {
  ExamFixture fixture;
  FakeServices& fakes = fixture.fakes;
  // The fixture's Start is not called, so its application pointer stays null and Form() must not
  // be used here.
  EXPECT_EQ(RunTalvoren(fixture.Settings(), fakes.Get(), &OpenExamTable), 1);
  ASSERT_EQ(fakes.boxes.shown.size(), 1u);
  EXPECT_EQ(fakes.boxes.shown[0].title, "Erreur d'application");
  // The always-on-top splash is gone before the box comes up: nothing hides the box.
  EXPECT_FALSE(fakes.boxes.shown[0].windows_shown.contains("SplashForm"));
}

TEST(StartupTest, ProgramRunsUntilTheQuitQuestionIsAnsweredYes) {
  ExamFixture fixture;
  fixture.InstallTable();
  // One scripted yes; with an empty queue Confirm returns false and the quit would be refused.
  fixture.fakes.boxes.answers = {true};
  const int code = RunTalvoren(
      fixture.Settings(), fixture.fakes.Get(), &OpenExamTable, [](TApplication& talvoren) {
        // The zero timer delays the click until the event loop runs, so the quit reaches a program
        // that is already running.
        QTimer::singleShot(0, [&talvoren] { Button(talvoren.PrincipalForm(), "Image4")->Click(); });
      });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(fixture.fakes.boxes.shown.back().text,
            "Voulez-vous vraiment quitter le programme ?           ");
}

}  // namespace
}  // namespace app
