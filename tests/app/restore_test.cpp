// Restoring a backup: the backup made by " Sauvegarder " brought back over the live files, the
// refusals (each leaving every file as it was), a table another process holds, failures in
// the middle of the file steps, and the start-up repair of a restore cut short.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <map>

#include "app/exam/backup_check.h"
#include "app/exam/restore_files.h"
#include "app/windows/backup.h"
#include "app/windows/fiches.h"
#include "app/windows/historique.h"
#include "app/windows/principal.h"
#include "common/child_process.h"
#include "platform/access_mode.h"
#include "platform/file_replace.h"
#include "platform/locale_settings.h"
#include "support/controls.h"
#include "support/exam_fixture.h"

namespace app {
namespace {

using Files = std::map<QString, QByteArray>;

Row Exam(const std::string& nom, const std::string& prenom, const std::string& actuel) {
  return {{"NOM", nom},
          {"PRENOM", prenom},
          {"NAISSANCE", "12/05/1980"},
          {"EXAMEN", "01/02/2026"},
          {"TAILLE", "160"},
          {"ACTUEL", actuel},
          {"IDEAL", "55,68"},
          {"MINIMAL", "47,36"},
          {"MAXIMAL", "64"},
          {"REMARQUES", "Remarque de " + nom}};
}

// Every file of a folder with its bytes.
Files Snapshot(const QString& folder) {
  Files files;
  for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
    QFile file(QDir(folder).filePath(name));
    if (file.open(QIODevice::ReadOnly)) files[name] = file.readAll();
  }
  return files;
}

QStringList FileNames(const Files& files) {
  QStringList names;
  for (const auto& [name, bytes] : files) names << name;
  return names;
}

void Overwrite(const QString& path, qint64 offset, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.seek(offset));
  file.write(bytes);
}

class RestoreTest : public ::testing::Test {
 protected:
  // A table with two exams (the backup's), the backup made, then a third exam added.
  void SetUp() override {
    fixture_.InstallTable();
    fixture_.AddRows({Exam("ANCIEN", "Paul", "60"), Exam("BERNARD", "Anne", "55")});
    ASSERT_TRUE(fixture_.Start());
    form_ = fixture_.Form();
    backup_ = QDir(backups_.path()).filePath(QStringLiteral("sauvegarde"));
    ASSERT_TRUE(QDir().mkpath(backup_));
    TBackup backup(fixture_.Settings().data_dir, form_->Table(), &fixture_.fakes.folders,
                   &fixture_.fakes.boxes);
    ASSERT_TRUE(backup.CopyAll(backup_));
    fixture_.Stop();
    fixture_.AddRows({Exam("NOUVEAU", "Marc", "80")});
    ASSERT_TRUE(fixture_.Start());
    form_ = fixture_.Form();
    form_->Dbf1()->Last();  // NOUVEAU
    fixture_.fakes.boxes.shown.clear();
    before_ = Snapshot(DataDir());
  }
  void TearDown() override { platform::SetFileCopyFaultForTesting(nullptr); }

  QString DataDir() const { return fixture_.Settings().data_dir; }
  std::vector<std::string> RowNames() {
    std::vector<std::string> names;
    for (const Row& row : fixture_.ReadRows(true)) names.push_back(row.at("NOM"));
    return names;
  }
  QString Current() { return EditNOM(form_)->text(); }
  void ClickRestore(const QString& folder, std::deque<bool> answers = {true}) {
    fixture_.fakes.folders.replies = {folder};
    fixture_.fakes.boxes.answers = std::move(answers);
    Button(form_, "Image22")->Click();
  }
  // The refusal shown, and nothing changed: the files, the dataset's row.
  void ExpectRefused(const QString& words) {
    ASSERT_FALSE(fixture_.fakes.boxes.shown.empty());
    const ShownBox& box = fixture_.fakes.boxes.shown.back();
    EXPECT_EQ(box.kind, "stop");
    EXPECT_TRUE(box.text.contains(words)) << box.text.toStdString();
    EXPECT_EQ(Snapshot(DataDir()), before_)
        << FileNames(Snapshot(DataDir())).join(' ').toStdString();
    EXPECT_TRUE(form_->Dbf1()->Active());
    EXPECT_EQ(Current(), QStringLiteral("NOUVEAU"));
  }

  platform::ScopedLocaleSettings french_{platform::LocaleSettings::French()};
  ExamFixture fixture_;
  QTemporaryDir backups_;
  QString backup_;
  Files before_;
  TPrincipalForm* form_ = nullptr;
};

TEST_F(RestoreTest, BringsTheBackupBackAndShowsTheFirstRow) {
  ClickRestore(backup_);
  ASSERT_EQ(fixture_.fakes.folders.titles.back(),
            QString::fromUtf8("Choisissez le dossier de la sauvegarde à restaurer"));
  ASSERT_GE(fixture_.fakes.boxes.shown.size(), 2u);
  const ShownBox& question = fixture_.fakes.boxes.shown[0];
  EXPECT_EQ(question.kind, "confirm");
  EXPECT_TRUE(question.text.contains(QStringLiteral("(2 examens) ?")))
      << question.text.toStdString();
  EXPECT_TRUE(question.text.contains(QString::fromUtf8("Les données actuelles (3 examens) seront")))
      << question.text.toStdString();
  EXPECT_TRUE(question.text.contains(
      QFileInfo(backup_ + "/Talvoren.dbf").lastModified().toString("dd/MM/yyyy")));
  EXPECT_EQ(fixture_.fakes.boxes.shown.back().kind, "inform");
  EXPECT_TRUE(form_->Dbf1()->Active());
  EXPECT_EQ(Current(), QStringLiteral("ANCIEN"));
  EXPECT_EQ(RowNames(), (std::vector<std::string>{"ANCIEN", "BERNARD"}));
  // The live files are the backup's, and nothing else is left beside them.
  const Files live = Snapshot(DataDir());
  EXPECT_EQ(live.at("talvoren.dbf"), Snapshot(backup_).at("Talvoren.dbf"));
  EXPECT_EQ(live.at("talvoren.dbt"), Snapshot(backup_).at("Talvoren.dbt"));
  EXPECT_EQ(live.at("talvoren.mdx"), Snapshot(backup_).at("Talvoren.mdx"));
  EXPECT_EQ(FileNames(live), FileNames(before_));
  // The reopened dataset works: the remarks read back and a move goes on.
  EXPECT_EQ(DBMemo1(form_)->Text(), QStringLiteral("Remarque de ANCIEN"));
  form_->Dbf1()->Next();
  EXPECT_EQ(Current(), QStringLiteral("BERNARD"));
}

TEST_F(RestoreTest, ACopyLeftByAnEarlierRestoreDoesNotStopTheNextOne) {
  QFile stale(DataDir() + "talvoren.mdx.restauration");
  ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  stale.write("left behind");
  stale.close();
  ClickRestore(backup_);
  EXPECT_EQ(fixture_.fakes.boxes.shown.back().kind, "inform");
  EXPECT_EQ(RowNames(), (std::vector<std::string>{"ANCIEN", "BERNARD"}));
  EXPECT_FALSE(QFile::exists(DataDir() + "talvoren.mdx.restauration"));
}

TEST_F(RestoreTest, AnsweringNoChangesNothing) {
  ClickRestore(backup_, {false});
  EXPECT_EQ(Snapshot(DataDir()), before_);
  EXPECT_EQ(Current(), QStringLiteral("NOUVEAU"));
}

TEST_F(RestoreTest, CancelledFolderBrowserChangesNothing) {
  ClickRestore(QString());
  EXPECT_TRUE(fixture_.fakes.boxes.shown.empty());
  EXPECT_EQ(Snapshot(DataDir()), before_);
}

struct Damage {
  const char* name;
  std::function<void(const QString& folder)> make;
  const char* words;  // in the refusal
};

class RestoreRefusalTest : public RestoreTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(RestoreRefusalTest, RefusesAndChangesNothing) {
  const Files backup_before = [&] {
    GetParam().make(backup_);
    return Snapshot(backup_);
  }();
  ClickRestore(backup_);
  ExpectRefused(QString::fromUtf8(GetParam().words));
  EXPECT_EQ(fixture_.fakes.boxes.shown.size(), 1u);  // no question was asked
  // The whole refusal is French: none of the engine's English words inside.
  const QString text = fixture_.fakes.boxes.shown.back().text;
  for (const char* english : {"Invalid", "file", "File", "error", "Error", "DBF"}) {
    EXPECT_FALSE(text.contains(QString::fromLatin1(english))) << text.toStdString();
  }
  EXPECT_EQ(Snapshot(backup_), backup_before);
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, RestoreRefusalTest,
    ::testing::Values(
        Damage{"MissingTable", [](const QString& f) { QFile::remove(f + "/Talvoren.dbf"); },
               "Talvoren.dbf manque"},
        Damage{"MissingMemo", [](const QString& f) { QFile::remove(f + "/Talvoren.dbt"); },
               "Talvoren.dbt manque"},
        Damage{"MissingIndex", [](const QString& f) { QFile::remove(f + "/Talvoren.mdx"); },
               "Talvoren.mdx manque"},
        Damage{"TableHeader",
               [](const QString& f) { Overwrite(f + "/Talvoren.dbf", 8, QByteArray(4, '\0')); },
               "endommag"},
        Damage{"TableCutShort",
               [](const QString& f) {
                 QFile file(f + "/Talvoren.dbf");
                 file.resize(100);
               },
               "endommag"},
        Damage{"IndexPage",
               [](const QString& f) {
                 // Every byte after the file header and tag table: the tag's pages.
                 QFile file(f + "/Talvoren.mdx");
                 const qint64 size = file.size();
                 Overwrite(f + "/Talvoren.mdx", 2048, QByteArray(int(size - 2048), '\x7F'));
               },
               "index"},
        Damage{"IndexOfAnotherTable",
               [](const QString& f) {
                 // The index of a table with fewer records: one record too many here.
                 QFile table(f + "/Talvoren.dbf");
                 ASSERT_TRUE(table.open(QIODevice::ReadWrite));
                 QByteArray bytes = table.readAll();
                 const int header = uchar(bytes[8]) | uchar(bytes[9]) << 8;
                 const int record = uchar(bytes[10]) | uchar(bytes[11]) << 8;
                 QByteArray extra = bytes.mid(header, record);
                 bytes.insert(header + 2 * record, extra);
                 bytes[4] = 3;
                 table.seek(0);
                 table.write(bytes);
               },
               "index"},
        Damage{"NotAFolder",
               [](const QString& f) {
                 QDir(f).removeRecursively();
                 QFile file(f);
                 ASSERT_TRUE(file.open(QIODevice::WriteOnly));
               },
               "pas un dossier"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RestoreTest, RefusedWhileAnotherProcessHasTheTableOpen) {
  testing_support::ChildProcess holder(
      std::string(TEST_HELPER_DIR) + "/hold_file",
      {std::to_string(platform::amSharedOpen), (DataDir() + "talvoren.dbf").toStdString()});
  ASSERT_EQ(holder.ReadLine(), "ready");
  ClickRestore(backup_);
  ExpectRefused(QStringLiteral("ouverte par un autre programme"));
  holder.Finish();
  // Once the other program is gone the same restore goes through.
  ClickRestore(backup_);
  EXPECT_EQ(RowNames(), (std::vector<std::string>{"ANCIEN", "BERNARD"}));
}

// A failure at each system call of the file steps: the live files stay as they were.
class RestoreStepFailureTest : public RestoreTest,
                               public ::testing::WithParamInterface<const char*> {};

TEST_P(RestoreStepFailureTest, PutsTheLiveFilesBack) {
  const std::string step = GetParam();
  int failures = 0;
  platform::SetFileCopyFaultForTesting([&](const std::string& name, const std::string& path) {
    // The last file of the set, so that the others have gone through the step already.
    if (name == step && failures == 0 &&
        (step == "sync folder" || path.find("talvoren.mdx") != std::string::npos)) {
      ++failures;
      return ENOSPC;
    }
    return 0;
  });
  ClickRestore(backup_);
  EXPECT_EQ(failures, 1);
  ExpectRefused(QStringLiteral("pas été restaurée"));
}

INSTANTIATE_TEST_SUITE_P(Steps, RestoreStepFailureTest,
                         ::testing::Values("create", "write", "sync", "keep", "rename",
                                           "sync folder"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name) {
                             if (c == ' ') c = '_';
                           }
                           return name;
                         });

TEST(CheckBackupTest, DescribesASoundBackup) {
  ExamFixture fixture;
  fixture.InstallTable();
  fixture.AddRows({Exam("A", "a", "60"), Exam("B", "b", "61"), Exam("C", "c", "62")});
  ASSERT_TRUE(fixture.Start());  // makes the index
  fixture.Form()->Dbf1()->First();
  fixture.Form()->Dbf1()->Delete();
  fixture.Stop();
  QTemporaryDir folder;
  for (const char* name : {"dbf", "dbt", "mdx"}) {
    ASSERT_TRUE(QFile::copy(fixture.Settings().data_dir + "talvoren." + name,
                            folder.path() + "/Talvoren." + name));
  }
  const BackupSummary summary = CheckBackup(folder.path());
  EXPECT_EQ(summary.exams, 2);  // the deleted row is not counted
  EXPECT_TRUE(summary.table.endsWith("Talvoren.dbf"));
}

// The leftovers of a restore cut short, as each moment of it leaves them, repaired at start.
// After a restore the application is as a fresh start on the restored files would be: the
// exam list of a person, its chart and its export find the person's exams at once.
class RestoreThenListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = QDir::currentPath();
    ASSERT_TRUE(QDir().mkpath(work_.path() + "/cwd") && QDir::setCurrent(work_.path() + "/cwd"));
    fixture_.InstallTable();
    std::vector<Row> rows;
    for (const char* date : {"05/01/2026", "12/01/2026", "19/01/2026", "26/01/2026"}) {
      Row row = Exam("DUPONT", "Jean", "70");
      row["EXAMEN"] = date;
      rows.push_back(row);
    }
    rows.push_back(Exam("MARTIN", "Anne", "55"));
    fixture_.AddRows(rows);
    ASSERT_TRUE(fixture_.Start());
    backup_ = work_.path() + "/sauvegarde";
    ASSERT_TRUE(QDir().mkpath(backup_));
    TBackup backup(fixture_.Settings().data_dir, fixture_.Form()->Table(), &fixture_.fakes.folders,
                   &fixture_.fakes.boxes);
    ASSERT_TRUE(backup.CopyAll(backup_));
  }
  void TearDown() override { QDir::setCurrent(previous_); }
  // " Sélectionner " on the current row; `inside` runs while the list is shown.
  void OpenList(const std::function<void(TForm1*)>& inside) {
    TForm1* list = fixture_.Application()->Form1();
    form_->ShowExamList = [&] {
      list->show();
      inside(list);
      list->close();
    };
    Button(form_, "Image16")->Click();
  }
  // The exams the list shows, as its copy walks them.
  static int ListedRows(TForm1* list) {
    return static_cast<int>(QString::fromLatin1(PrintDBGrid(list)->GridText())
                                .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)
                                .size()) -
           1;
  }
  // "Courbe": the number of exams the chart draws.
  int ChartPoints(TForm1* list) {
    int points = -1;
    QTimer::singleShot(0, [&] {
      if (auto* window = dynamic_cast<THistoryForm*>(QApplication::activeModalWidget())) {
        points = static_cast<int>(window->History().points.size());
        window->close();
      }
    });
    Button(list, "Image8")->Click();
    return points;
  }

  platform::ScopedLocaleSettings french_{platform::LocaleSettings::French()};
  QTemporaryDir work_;
  QString previous_;
  ExamFixture fixture_;
  QString backup_;
  TPrincipalForm* form_ = nullptr;
};

struct AfterRestoreCase {
  const char* name;
  bool list_opened_before;  // the person's list was opened (filter set) before the restore
};

class RestoreThenListCaseTest : public RestoreThenListTest,
                                public ::testing::WithParamInterface<AfterRestoreCase> {};

TEST_P(RestoreThenListCaseTest, ListChartAndExportWorkAtOnce) {
  // A second session on the files, with one exam more than the backup.
  fixture_.Stop();
  fixture_.AddRows({Exam("ZOLA", "Emile", "80")});
  ASSERT_TRUE(fixture_.Start());
  form_ = fixture_.Form();
  if (GetParam().list_opened_before) {
    OpenList([](TForm1* list) { EXPECT_EQ(ListedRows(list), 4); });
  }
  fixture_.fakes.folders.replies = {backup_};
  fixture_.fakes.boxes.answers = {true};
  Button(form_, "Image22")->Click();
  ASSERT_EQ(fixture_.fakes.boxes.shown.back().kind, "inform")
      << fixture_.fakes.boxes.shown.back().text.toStdString();
  ASSERT_EQ(EditNOM(form_)->text(), QStringLiteral("DUPONT"));
  fixture_.fakes.boxes.shown.clear();
  fixture_.fakes.boxes.answers = {true};
  OpenList([&](TForm1* list) {
    EXPECT_EQ(PrintDBGrid(list)->rowCount(), 4);
    EXPECT_EQ(ListedRows(list), 4);
    EXPECT_EQ(ChartPoints(list), 4);
    EXPECT_EQ(list->ExportFileName(), QStringLiteral("DUPONT Jean.rtf"));
    Button(list, "Image2")->Click();
  });
  QFile exported(work_.path() + "/cwd/DUPONT Jean.rtf");
  ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
  EXPECT_EQ(exported.readAll().count("\r\n"), 5);  // the header and the four exams
  // The list closed: every row shows again.
  form_->Dbf1()->Last();
  EXPECT_EQ(EditNOM(form_)->text(), QStringLiteral("MARTIN"));
}

INSTANTIATE_TEST_SUITE_P(Sessions, RestoreThenListCaseTest,
                         ::testing::Values(AfterRestoreCase{"FirstListAfterTheRestore", false},
                                           AfterRestoreCase{"ListOpenedBeforeTheRestore", true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct Leftover {
  const char* name;
  bool copies_left;      // some NAME.restauration files are still there
  bool renamed_in;       // the table already holds the backup's content
  const char* expected;  // what the next start does
};

class RestoreRepairTest : public ::testing::TestWithParam<Leftover> {};

TEST_P(RestoreRepairTest, AtStartUpBeforeTheTableOpens) {
  platform::ScopedLocaleSettings french{platform::LocaleSettings::French()};
  ExamFixture fixture;
  fixture.InstallTable();
  fixture.AddRows({Exam("ANCIEN", "Paul", "60")});
  ASSERT_TRUE(fixture.Start());
  QTemporaryDir backup;
  TBackup copy(fixture.Settings().data_dir, fixture.Form()->Table(), &fixture.fakes.folders,
               &fixture.fakes.boxes);
  ASSERT_TRUE(copy.CopyAll(backup.path()));
  fixture.Stop();
  fixture.AddRows({Exam("NOUVEAU", "Marc", "80")});
  const QString data = fixture.Settings().data_dir;
  const Files live = Snapshot(data);
  const Files saved = Snapshot(backup.path());
  // The state of the folder at that moment of the restore.
  for (const char* name : {"dbf", "dbt", "mdx"}) {
    const QString file = data + "talvoren." + name;
    const QString from = backup.path() + "/Talvoren." + name;
    ASSERT_TRUE(QFile::copy(file, file + ".avant-restauration"));
    if (GetParam().renamed_in && std::string(name) == "dbf") {
      QFile::remove(file);
      ASSERT_TRUE(QFile::copy(from, file));
    } else if (GetParam().copies_left) {
      ASSERT_TRUE(QFile::copy(from, file + ".restauration"));
    }
  }
  if (!GetParam().copies_left) {
    // All renamed in: only the removal of the kept files was cut short.
    for (const char* name : {"dbt", "mdx"}) {
      QFile::remove(data + "talvoren." + name);
      ASSERT_TRUE(QFile::copy(backup.path() + "/Talvoren." + name, data + "talvoren." + name));
    }
  }
  EXPECT_EQ(RecoverInterruptedRestore(data), QString::fromLatin1(GetParam().expected));
  const Files after = Snapshot(data);
  EXPECT_EQ(FileNames(after), FileNames(live));  // nothing left beside the three files
  if (std::string(GetParam().expected) == "undone") {
    EXPECT_EQ(after, live);
  } else {
    EXPECT_EQ(after.at("talvoren.dbf"), saved.at("Talvoren.dbf"));
    EXPECT_EQ(after.at("talvoren.dbt"), saved.at("Talvoren.dbt"));
  }
  EXPECT_EQ(RecoverInterruptedRestore(data), QString());  // once is enough
}

INSTANTIATE_TEST_SUITE_P(Moments, RestoreRepairTest,
                         ::testing::Values(Leftover{"CopiesMade", true, false, "undone"},
                                           Leftover{"OneRenamedIn", true, true, "undone"},
                                           Leftover{"AllRenamedIn", false, true, "finished"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct StartRepair {
  const char* name;
  bool finished;      // the backup's table was already renamed in: the restore is finished
  const char* words;  // in the one message shown
};

class RestoreRepairStartTest : public ::testing::TestWithParam<StartRepair> {};

TEST_P(RestoreRepairStartTest, TheApplicationStartsAndSaysWhatWasDone) {
  platform::ScopedLocaleSettings french{platform::LocaleSettings::French()};
  ExamFixture fixture;
  fixture.InstallTable();
  fixture.AddRows({Exam("ANCIEN", "Paul", "60")});
  ASSERT_TRUE(fixture.Start());
  QTemporaryDir backup;
  TBackup copy(fixture.Settings().data_dir, fixture.Form()->Table(), &fixture.fakes.folders,
               &fixture.fakes.boxes);
  ASSERT_TRUE(copy.CopyAll(backup.path()));
  fixture.Stop();
  fixture.AddRows({Exam("NOUVEAU", "Marc", "80")});
  // A start with nothing to repair says nothing.
  ASSERT_TRUE(fixture.Start());
  EXPECT_TRUE(fixture.fakes.boxes.shown.empty());
  fixture.Stop();
  const QString data = fixture.Settings().data_dir;
  if (GetParam().finished) {
    // Cut short after every copy was renamed in, before the kept files were removed.
    for (const char* name : {"dbf", "dbt", "mdx"}) {
      const QString file = data + "talvoren." + name;
      ASSERT_TRUE(QFile::rename(file, file + ".avant-restauration"));
      ASSERT_TRUE(QFile::copy(backup.path() + "/Talvoren." + name, file));
    }
  } else {
    // Cut short after the table was moved aside and before its copy was renamed in.
    ASSERT_TRUE(QFile::rename(data + "talvoren.dbf", data + "talvoren.dbf.avant-restauration"));
    ASSERT_TRUE(QFile::copy(backup.path() + "/Talvoren.dbf", data + "talvoren.dbf.restauration"));
  }
  ASSERT_TRUE(fixture.Start());
  EXPECT_EQ(EditNOM(fixture.Form())->text(), QStringLiteral("ANCIEN"));
  fixture.Form()->Dbf1()->Last();
  EXPECT_EQ(EditNOM(fixture.Form())->text(),
            GetParam().finished ? QStringLiteral("ANCIEN") : QStringLiteral("NOUVEAU"));
  EXPECT_FALSE(QFile::exists(data + "talvoren.dbf.avant-restauration"));
  EXPECT_FALSE(QFile::exists(data + "talvoren.dbf.restauration"));
  ASSERT_EQ(fixture.fakes.boxes.shown.size(), 1u);
  EXPECT_EQ(fixture.fakes.boxes.shown[0].kind, "inform");
  EXPECT_TRUE(fixture.fakes.boxes.shown[0].text.contains(QString::fromUtf8(GetParam().words)))
      << fixture.fakes.boxes.shown[0].text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Moments, RestoreRepairStartTest,
                         ::testing::Values(StartRepair{"Undone", false, "annulée au démarrage"},
                                           StartRepair{"Finished", true, "achevée au démarrage"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace app
