// The data file backup over real files in a temporary directory.
#include "app/windows/backup.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <stdexcept>

#include "app/exam/exam_table.h"
#include "app/shell/qt_services.h"
#include "platform/file_replace.h"
#include "support/fakes.h"

namespace app {
namespace {

// WriteOnly truncates, so a second call replaces the old content. The bytes are on disk at return,
// when the QFile destructor closes the file. A failed ASSERT leaves this helper only; the calling
// test goes on.
void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// The marker keeps a file that cannot be opened apart from an empty one, which reads as "".
QByteArray ReadFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "<missing>";
  return file.readAll();
}

class BackupTest : public ::testing::Test {
 protected:
  // The sources have lower-case names and the copies are looked up with a capital T, so the tests
  // also see the renaming. Each file has its own content, which would show two copies being
  // swapped.
  void SetUp() override {
    data_ = root_.path() + "/data/";
    target_ = root_.path() + "/copies";
    QDir().mkpath(data_);
    QDir().mkpath(target_);
    WriteFile(data_ + "talvoren.dbf", "table");
    WriteFile(data_ + "talvoren.dbt", "memo");
    WriteFile(data_ + "talvoren.mdx", "index");
  }
  // Deletes the whole tree when the fixture is destroyed, so every test starts with an empty
  // target folder.
  QTemporaryDir root_;
  QString data_, target_;
  FakeFolderBrowser folders_;
  FakeMessageBoxes boxes_;
};

TEST_F(BackupTest, CopiesThreeFilesUnderDeliveredNames) {
  folders_.replies = {target_};
  TBackup backup(data_, nullptr, &folders_, &boxes_);
  EXPECT_TRUE(backup.Run(nullptr));
  EXPECT_EQ(ReadFile(target_ + "/Talvoren.dbf"), "table");
  EXPECT_EQ(ReadFile(target_ + "/Talvoren.dbt"), "memo");
  EXPECT_EQ(ReadFile(target_ + "/Talvoren.mdx"), "index");
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].kind, "inform");
  // The chosen folder appears as the browser returned it, and the trailing spaces are part of the
  // expected text.
  EXPECT_EQ(boxes_.shown[0].text, "Le fichier Talvoren été copié sur " + target_ + "          ");
  EXPECT_EQ(folders_.titles, QStringList{"Choisissez le dossier de sauvegarde"});
}

TEST_F(BackupTest, SecondBackupReplacesCopies) {
  // One reply for each run, here ending in a slash: the copies must land in the same folder, and
  // the message keeps the slash.
  folders_.replies = {target_ + "/", target_ + "/"};
  TBackup backup(data_, nullptr, &folders_, &boxes_);
  EXPECT_TRUE(backup.Run(nullptr));
  WriteFile(data_ + "talvoren.dbf", "table, later");
  EXPECT_TRUE(backup.Run(nullptr));
  EXPECT_EQ(ReadFile(target_ + "/Talvoren.dbf"), "table, later");
  EXPECT_EQ(boxes_.shown[1].text, "Le fichier Talvoren été copié sur " + target_ + "/          ");
}

TEST_F(BackupTest, CancelledBrowserCopiesNothing) {
  // A null string is the reply of a cancelled browser.
  folders_.replies = {QString()};
  TBackup backup(data_, nullptr, &folders_, &boxes_);
  EXPECT_FALSE(backup.Run(nullptr));
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].kind, "warn");
  EXPECT_EQ(boxes_.shown[0].text, "Le fichier Talvoren n' a pas pu être copié !        ");
  EXPECT_TRUE(QDir(target_).isEmpty());
}

TEST_F(BackupTest, FailingTableCopyStopsThere) {
  QDir().mkpath(target_ + "/Talvoren.dbf");  // a folder where the copy must go
  folders_.replies = {target_};
  TBackup backup(data_, nullptr, &folders_, &boxes_);
  EXPECT_FALSE(backup.Run(nullptr));
  EXPECT_EQ(boxes_.shown[0].kind, "warn");
  // The table copy failed, so no memo may be left behind on its own.
  EXPECT_FALSE(QFile::exists(target_ + "/Talvoren.dbt"));
}

TEST_F(BackupTest, FailingMemoCopyIsReportedAndNothingIsCopied) {
  QDir().mkpath(target_ + "/Talvoren.dbt");
  folders_.replies = {target_};
  TBackup backup(data_, nullptr, &folders_, &boxes_);
  EXPECT_FALSE(backup.Run(nullptr));
  EXPECT_EQ(boxes_.shown[0].kind, "warn");
  EXPECT_EQ(boxes_.shown[0].text, "Le fichier Talvoren n' a pas pu être copié !        ");
  // The three files are one set: without the memo, neither the table nor the index is copied.
  EXPECT_FALSE(QFile::exists(target_ + "/Talvoren.dbf"));
  EXPECT_FALSE(QFile::exists(target_ + "/Talvoren.mdx"));
}

TEST_F(BackupTest, DiskFullDuringTheMemoCopyLeavesTheEarlierBackupAsItWas) {
  folders_.replies = {target_, target_};
  TBackup backup(data_, nullptr, &folders_, &boxes_);
  ASSERT_TRUE(backup.Run(nullptr));
  WriteFile(data_ + "talvoren.dbf", "table, later");
  // Both sources now differ from the first backup, so finding "table" and "memo" in the copies
  // proves that neither was replaced.
  WriteFile(data_ + "talvoren.dbt", QByteArray(20000, 'm'));
  // The hook returns an errno value to make a step fail, or 0 to let it proceed. The search is
  // case-sensitive: it matches the target's Talvoren.dbt, not the source talvoren.dbt.
  platform::SetFileCopyFaultForTesting([](const std::string& step, const std::string& path) {
    return step == "write" && path.find("Talvoren.dbt") != std::string::npos ? ENOSPC : 0;
  });
  EXPECT_FALSE(backup.Run(nullptr));
  // The hook is not tied to this backup object and would reach later copies. The check before this
  // line is an EXPECT, so a failure there still gets to the reset.
  platform::SetFileCopyFaultForTesting(nullptr);
  EXPECT_EQ(boxes_.shown[1].kind, "warn");
  EXPECT_EQ(ReadFile(target_ + "/Talvoren.dbf"), "table");
  EXPECT_EQ(ReadFile(target_ + "/Talvoren.dbt"), "memo");
  EXPECT_EQ(ReadFile(target_ + "/Talvoren.mdx"), "index");
  // Hidden files are listed too, so a leftover temporary file with a dot name would fail the test.
  EXPECT_EQ(QDir(target_).entryList(QDir::Files | QDir::Hidden),
            (QStringList{"Talvoren.dbf", "Talvoren.dbt", "Talvoren.mdx"}));
}

TEST_F(BackupTest, FailedCopyIntoAnEmptyFolderLeavesNoFile) {
  folders_.replies = {target_};
  platform::SetFileCopyFaultForTesting([](const std::string& step, const std::string& path) {
    return step == "write" && path.find("Talvoren.mdx") != std::string::npos ? ENOSPC : 0;
  });
  TBackup backup(data_, nullptr, &folders_, &boxes_);
  EXPECT_FALSE(backup.Run(nullptr));
  platform::SetFileCopyFaultForTesting(nullptr);
  EXPECT_EQ(boxes_.shown[0].kind, "warn");
  // Folders and hidden entries count as leftovers as well; only "." and ".." are left out, since
  // they are always there.
  EXPECT_TRUE(
      QDir(target_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

// An exam table that only records whether the copy ran while the writers were held.
class HeldTable : public ExamTable {
 public:
  explicit HeldTable(QString target) : target_(std::move(target)) {}
  // A backup that reached for the record set would end the test with this exception.
  dbf::TDataSet& DataSet() override { throw std::logic_error("not used"); }
  void SetFilter(const std::string&) override {}
  void SetFiltered(bool) override {}
  void Close() override {}
  void Reopen() override {}
  // The index copy is looked for after work() but before returning, so a copy made once the
  // writers are released leaves the flag false.
  void WhileWritersWait(const std::function<void()>& work) override {
    work();
    copied_while_held = QFile::exists(target_ + "/Talvoren.mdx");
  }
  bool copied_while_held = false;

 private:
  QString target_;
};

TEST_F(BackupTest, CopyIsTakenWhileTheWritersWait) {
  folders_.replies = {target_};
  HeldTable table(target_);
  TBackup backup(data_, &table, &folders_, &boxes_);
  EXPECT_TRUE(backup.Run(nullptr));
  EXPECT_TRUE(table.copied_while_held);
  EXPECT_EQ(ReadFile(target_ + "/Talvoren.mdx"), "index");
}

TEST_F(BackupTest, MissingSourceIndexIsReported) {
  // The table and the memo are still there; one missing file of the three is enough to fail the
  // backup.
  QFile::remove(data_ + "talvoren.mdx");
  folders_.replies = {target_};
  TBackup backup(data_, nullptr, &folders_, &boxes_);
  EXPECT_FALSE(backup.Run(nullptr));
  EXPECT_EQ(boxes_.shown[0].kind, "warn");
}

// The browser opens on the desktop; a user without a desktop folder gets the home folder.
TEST(BackupBrowserTest, OpensOnTheDesktopOrElseTheHomeFolder) {
  QTemporaryDir home;
  // The environment belongs to the whole process, so both values are kept and put back at the end.
  const QByteArray saved_home = qgetenv("HOME"), saved_config = qgetenv("XDG_CONFIG_HOME");
  qputenv("HOME", QFile::encodeName(home.path()));
  // This variable can lead to a user configuration naming another desktop folder; without it the
  // default lies under the temporary home, which is empty.
  qunsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(FolderBrowserStart(), QDir(home.path()).absolutePath());
  QDir(home.path()).mkdir("Desktop");
  EXPECT_EQ(FolderBrowserStart(), home.path() + "/Desktop");
  qputenv("HOME", saved_home);
  // qgetenv returns an empty array for an unset variable, so in that case it stays unset.
  if (!saved_config.isEmpty()) qputenv("XDG_CONFIG_HOME", saved_config);
}

}  // namespace
}  // namespace app
