// The application with its exam table on a PostgreSQL server (one server for the program, one
// database per test): chosen by TALVOREN_DATABASE or the data folder's talvoren.database, no
// local table needed, other workstations' rows shown live, "Modifier" refused on a row in edit
// elsewhere (in this process, and in a second application process of its own), the backup
// written as a table set, the restore and an unreachable server said in
// French.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <functional>

#include "app/base/error_handler.h"
#include "app/exam/exam_table.h"
#include "dbf/dataset/dbf_dataset.h"
#include "platform/locale_settings.h"
#include "server/pg_connection.h"
#include "server/pg_dataset.h"
#include "support/controls.h"
#include "support/exam_fixture.h"
#include "tools/support/postgres_server.h"

namespace app {
namespace {

// Started by the first call and shared by every test of the program, since a function-local static
// is built once and destroyed at program exit. Isolation between tests therefore comes from
// NewDatabase(), not from the server.
testing_support::PostgresServer& Server() {
  static testing_support::PostgresServer server;
  return server;
}

// The counter outlives each call, so the names run app1, app2 and so on, and no test meets the
// rows of an earlier one. The name is joined into the SQL because CREATE DATABASE takes no bound
// parameters; a fixed prefix and a number need no quoting. Returns the connection string of the
// new database.
std::string NewDatabase() {
  static int count = 0;
  const std::string name = "app" + std::to_string(++count);
  server::PgConnection admin(Server().Conninfo());
  admin.Exec("CREATE DATABASE " + name);
  return Server().Conninfo(name);
}

// Runs the event loop until `done`, for up to a generous minute.
bool Eventually(const std::function<bool()>& done) {
  // The steady clock keeps the limit at 60 seconds even if the system time is changed meanwhile.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < end) {
    // Tested before any wait, so a condition that already holds costs nothing. `done` may run many
    // times: one that clicks a button clicks again at each turn.
    if (done()) return true;
    // qWait processes events while it waits, which a plain sleep would not do; the form under test
    // lives in this same thread and needs them to react.
    QTest::qWait(20);
  }
  return false;
}

void AddExam(dbf::TDataSet& ds, const std::string& nom, const std::string& prenom) {
  ds.Insert();
  ds.FieldByName("NOM")->SetText(nom);
  ds.FieldByName("PRENOM")->SetText(prenom);
  ds.FieldByName("TAILLE")->SetText("170");
  ds.FieldByName("ACTUEL")->SetText("70");
  ds.Post();
}

// Gives each test its own database and names it in the environment before the application starts.
// Starting is left to the test, so that it can first add rows or change the setting.
class ServerModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes gtest skip the test body, so a server that did not start is
    // reported with its own error text.
    ASSERT_TRUE(Server().Running()) << Server().Error();
    setting_ = NewDatabase();
    qputenv(kDatabaseVariable, QByteArray::fromStdString(setting_));
  }
  // The environment belongs to the whole process, so the setting would otherwise reach the tests
  // that follow.
  void TearDown() override { qunsetenv(kDatabaseVariable); }
  void Start() {
    ASSERT_TRUE(fixture_.Start());
    form_ = fixture_.Form();
    form_->show();
  }
  const std::vector<ShownBox>& Boxes() { return fixture_.fakes.boxes.shown; }
  // Opens a dataset of its own on the test's database, beside the application's. The caller owns
  // it, and how long it is kept matters: the restore is refused while another workstation is
  // connected.
  std::unique_ptr<server::TPgDataset> OtherWorkstation() {
    auto ds = std::make_unique<server::TPgDataset>(setting_);
    ds->Open();
    return ds;
  }

  // Declared before fixture_ because members are built in order and destroyed in reverse: the
  // French settings are in place before the application's fixture exists and outlast it.
  platform::ScopedLocaleSettings french_{platform::LocaleSettings::French()};
  std::string setting_;
  ExamFixture fixture_;  // its data folder holds no table
  TPrincipalForm* form_ = nullptr;
};

TEST_F(ServerModeTest, AnEmptyHomeStartsOnTheServerAndStoresThere) {
  Start();
  EXPECT_FALSE(QFile::exists(fixture_.Settings().data_dir + "talvoren.dbf"));
  Button(form_, "Image3")->Click();
  EditNOM(form_)->setText("DURAND");
  EditPRENOM(form_)->setText("Paul");
  EditTAILLE(form_)->setText("160");
  EditACTUEL(form_)->setText("60");
  form_->Run([&] { form_->Image9Click(); });
  // gtest evaluates the streamed message only when the check fails, so front() is never called on
  // an empty list.
  EXPECT_TRUE(Boxes().empty()) << Boxes().front().text.toStdString();
  auto other = OtherWorkstation();
  other->First();
  EXPECT_EQ(other->FieldByName("NOM")->AsString(), "DURAND");
  // The test never enters IDEAL: the value comes from the application, and the other dataset reads
  // it back with a decimal comma.
  EXPECT_EQ(other->FieldByName("IDEAL")->AsString(), "55,68");
}

TEST_F(ServerModeTest, RowsOfAnotherWorkstationAppearInTheMainWindow) {
  Start();
  EXPECT_EQ(EditNOM(form_)->text(), "");
  auto other = OtherWorkstation();
  AddExam(*other, "MARTIN", "Anne");
  // Nothing is clicked in the form: the row must arrive while the event loop runs. The edit below
  // checks the same for a changed row.
  EXPECT_TRUE(Eventually([&] { return EditNOM(form_)->text() == "MARTIN"; }));
  other->First();
  other->Edit();
  other->FieldByName("PRENOM")->SetText("Annie");
  other->Post();
  EXPECT_TRUE(Eventually([&] { return EditPRENOM(form_)->text() == "Annie"; }));
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(ServerModeTest, ModifierOnARowInEditElsewhereIsRefusedAsInTheTableMode) {
  auto other = OtherWorkstation();
  // Added before Start(), so the application opens on this row and both sides stand on the same
  // one.
  AddExam(*other, "MARTIN", "Anne");
  Start();
  other->First();
  other->Edit();
  Button(form_, "Image10")->Click();
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].kind, "stop");
  EXPECT_EQ(Boxes()[0].text.toStdString(), ErrorBoxText("Record locked."));
  EXPECT_EQ(form_->Dbf1()->State(), dbf::TDataSetState::dsBrowse);
  // Cancelling gives the row up, so the same click that was just refused now enters edit.
  other->Cancel();
  Button(form_, "Image10")->Click();
  EXPECT_EQ(form_->Dbf1()->State(), dbf::TDataSetState::dsEdit);
}

// The application in a process of its own on the same server (tests/app/workstation).
class Workstation {
 public:
  explicit Workstation(const std::string& setting) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kDatabaseVariable, QString::fromStdString(setting));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    process_.setProcessEnvironment(environment);
    // Only the error channel is passed through to the test's own output; standard output stays
    // with this object, because Says() reads the replies from it.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(WORKSTATION_PATH, {});
  }
  // Closing the write channel gives the process an end of input, then it has 60 seconds to finish
  // before being killed. After Kill() the first wait returns false at once, and killing a process
  // that has ended does nothing.
  ~Workstation() {
    process_.closeWriteChannel();
    if (!process_.waitForFinished(60000)) process_.kill();
    process_.waitForFinished();
  }
  // The next line the workstation says, waited for up to a generous minute.
  std::string Says() {
    // A read may bring only part of a line, so it waits again until a whole one is there. If
    // nothing comes, the returned text carries the process error, and the caller's comparison
    // fails showing it.
    while (!process_.canReadLine()) {
      if (!process_.waitForReadyRead(60000))
        return "(nothing: " + process_.errorString().toStdString() + ")";
    }
    return process_.readLine().trimmed().toStdString();
  }
  void Tell(const char* line) {
    process_.write(QByteArray(line) + "\n");
    // QProcess buffers what is written; waiting here pushes the command out without needing the
    // event loop.
    process_.waitForBytesWritten();
  }
  void Kill() {
    process_.kill();
    process_.waitForFinished();
  }

 private:
  QProcess process_;
};

TEST_F(ServerModeTest, ModifierOnARowInEditInAnotherApplicationIsRefusedUntilItCancelsOrDies) {
  // The temporary dataset lasts only for this statement, so it is gone before the application
  // starts.
  AddExam(*OtherWorkstation(), "MARTIN", "Anne");
  Start();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "the other cancels" : "the other dies");
    Workstation other(setting_);
    // This line must be read before the click: it tells that the other process is in edit.
    ASSERT_EQ(other.Says(), "editing");
    // Boxes pile up over the rounds and over the repeated clicks below, so the check counts from
    // here instead of expecting a fixed total.
    const size_t before = Boxes().size();
    Button(form_, "Image10")->Click();
    ASSERT_EQ(Boxes().size(), before + 1);
    EXPECT_EQ(Boxes().back().kind, "stop");
    EXPECT_EQ(Boxes().back().text.toStdString(), ErrorBoxText("Record locked."));
    EXPECT_EQ(form_->Dbf1()->State(), dbf::TDataSetState::dsBrowse);
    if (round == 0) {
      other.Tell("cancel");
      ASSERT_EQ(other.Says(), "browsing");
    } else {
      other.Kill();  // the server releases the row when the other's session ends
    }
    // Clicks again at each turn, because the server may notice the end of a killed process a
    // little later. Each refused click adds a box, which the next round's `before` takes in.
    EXPECT_TRUE(Eventually([&] {
      Button(form_, "Image10")->Click();
      return form_->Dbf1()->State() == dbf::TDataSetState::dsEdit;
    }));
    // While this one edits, a workstation that starts is refused in turn.
    if (round == 0) {
      Workstation third(setting_);
      EXPECT_EQ(third.Says(), "refused: " + ErrorBoxText("Record locked."));
    }
    // Leaves edit so that the process started in the next round can take the row.
    Button(form_, "Image13")->Click();
    EXPECT_EQ(form_->Dbf1()->State(), dbf::TDataSetState::dsBrowse);
  }
}

TEST_F(ServerModeTest, BackupIsATableSetOfTheServersRows) {
  auto other = OtherWorkstation();
  AddExam(*other, "MARTIN", "Anne");
  AddExam(*other, "DURAND", "Paul");
  Start();
  QTemporaryDir target;
  fixture_.fakes.folders.replies = {target.path()};
  Button(form_, "Image19")->Click();
  ASSERT_FALSE(Boxes().empty());
  EXPECT_EQ(Boxes().back().kind, "inform") << Boxes().back().text.toStdString();
  // Hidden files are listed too, so any extra file left beside the three would fail the
  // comparison.
  EXPECT_EQ(QDir(target.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
            (QStringList{"Talvoren.dbf", "Talvoren.dbt", "Talvoren.mdx"}));
  dbf::TDbfDataset set;
  set.SetTableName((target.path() + "/Talvoren.dbf").toStdString());
  // The rows were added as MARTIN then DURAND; reading DURAND first shows that the order comes
  // from the NOM index of the set.
  set.AddIndexDef("NOM", "NOM", dbf::ixExpression);
  set.SetIndexName("NOM");
  set.ReadOnly = true;
  set.Open();
  set.First();
  EXPECT_EQ(set.FieldByName("NOM")->AsString(), "DURAND");
  EXPECT_EQ(set.FieldByName("ACTUEL")->AsString(), "70");
  set.Next();
  EXPECT_EQ(set.FieldByName("NOM")->AsString(), "MARTIN");
}

// A backup set written by "Sauvegarder" comes back in place of every row, in one transaction.
TEST_F(ServerModeTest, RestoreLoadsABackupSetInPlaceOfTheRows) {
  {
    // The inner scope ends this workstation before the restore, which is refused while another one
    // is connected.
    auto other = OtherWorkstation();
    AddExam(*other, "MARTIN", "Anne");
    AddExam(*other, "DURAND", "Paul");
  }
  Start();
  QTemporaryDir target;
  fixture_.fakes.folders.replies = {target.path()};
  Button(form_, "Image19")->Click();
  ASSERT_EQ(Boxes().size(), 1u);
  // A row added after the backup, by a workstation that then leaves.
  {
    auto other = OtherWorkstation();
    AddExam(*other, "ZOLA", "Emile");
  }
  fixture_.fakes.folders.replies = {target.path()};
  fixture_.fakes.boxes.answers = {true};
  // The server ends the other session soon after its workstation leaves.
  EXPECT_TRUE(Eventually([&] {
    // A try may be refused while the other session is still ending, so the folder and the answer
    // are set again before the next one.
    Button(form_, "Image22")->Click();
    // The backup has already left one "inform" box, so the kind alone proves nothing; the count
    // and the opening words tell the restore's box apart.
    if (Boxes().back().kind == "inform" && Boxes().size() >= 3 &&
        Boxes().back().text.startsWith(QString::fromUtf8("La sauvegarde a été restaurée")))
      return true;
    fixture_.fakes.folders.replies = {target.path()};
    fixture_.fakes.boxes.answers = {true};
    return false;
  }));
  EXPECT_EQ(Boxes().back().text,
            QString::fromUtf8("La sauvegarde a été restaurée (2 examens).         "));
  EXPECT_EQ(EditNOM(form_)->text(), "DURAND");
  auto check = OtherWorkstation();
  std::vector<std::string> names;
  for (check->First(); !check->Eof(); check->Next())
    names.push_back(check->FieldByName("NOM")->AsString());
  // ZOLA was added after the backup and must be gone: the set holds two rows, the same two that
  // the message counts.
  EXPECT_EQ(names, (std::vector<std::string>{"DURAND", "MARTIN"}));
}

TEST_F(ServerModeTest, RestoreIsRefusedWhileAnotherWorkstationIsConnected) {
  auto other = OtherWorkstation();
  AddExam(*other, "MARTIN", "Anne");
  Start();
  QTemporaryDir target;
  fixture_.fakes.folders.replies = {target.path()};
  Button(form_, "Image19")->Click();
  AddExam(*other, "ZOLA", "Emile");
  fixture_.fakes.folders.replies = {target.path()};
  fixture_.fakes.boxes.answers = {true};
  Button(form_, "Image22")->Click();
  ASSERT_FALSE(Boxes().empty());
  EXPECT_EQ(Boxes().back().kind, "stop");
  EXPECT_EQ(Boxes().back().text,
            QString::fromUtf8("Un autre poste est connecté au serveur de données : la sauvegarde "
                              "n'a pas été restaurée. Fermez Talvoren sur les autres postes, puis "
                              "recommencez."));
  // MARTIN and ZOLA are both still there. A restore would have left only MARTIN, the one row in
  // the backup, so the count of 2 shows that nothing was replaced.
  EXPECT_EQ(other->RecordCount(), 2);
  EXPECT_EQ(form_->Dbf1()->State(), dbf::TDataSetState::dsBrowse);
}

TEST_F(ServerModeTest, TheSettingsFileOfTheDataFolderChoosesTheServer) {
  // SetUp() has set the variable; without it, only the file can name the database.
  qunsetenv(kDatabaseVariable);
  QFile file(fixture_.Settings().data_dir + kDatabaseFileName);
  QDir().mkpath(fixture_.Settings().data_dir);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The setting follows a comment line and an empty line; DatabaseSetting() must skip both and
  // return it without its line end.
  file.write("# The exams of the practice\n\n" + QByteArray::fromStdString(setting_) + "\n");
  file.close();
  EXPECT_EQ(DatabaseSetting(fixture_.Settings()), setting_);
  Start();
  auto other = OtherWorkstation();
  AddExam(*other, "MARTIN", "Anne");
  EXPECT_TRUE(Eventually([&] { return EditNOM(form_)->text() == "MARTIN"; }));
}

TEST_F(ServerModeTest, AnUnreachableServerAtStartUpIsSaidAndStopsTheStart) {
  // libpq takes a host that begins with a slash as a socket directory, so the connection fails on
  // the missing folder without any network wait.
  qputenv(kDatabaseVariable, "host=/nonexistent/folder dbname=exams");
  EXPECT_FALSE(fixture_.Start());
  ASSERT_EQ(Boxes().size(), 1u);
  // Only the beginning of the message is compared, as the reason after the colon is left open.
  EXPECT_NE(
      Boxes()[0].text.indexOf(QString::fromUtf8("Impossible de joindre le serveur de données « "
                                                "/nonexistent/folder » : ")),
      -1)
      << Boxes()[0].text.toStdString();
}

TEST_F(ServerModeTest, APasswordInTheSettingIsRefused) {
  // The rest of the setting is the one that works in the other tests, so the password alone causes
  // the refusal.
  qputenv(kDatabaseVariable, QByteArray::fromStdString(setting_ + " password=secret"));
  EXPECT_FALSE(fixture_.Start());
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NE(Boxes()[0].text.indexOf(QString::fromUtf8("fichier de mots de passe de libpq")), -1);
}

}  // namespace
}  // namespace app
