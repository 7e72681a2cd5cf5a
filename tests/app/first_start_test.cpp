// The installation step at an installed program's first start: the delivered files are copied
// into a data folder that does not exist yet, and only then.
#include "app/install/first_start.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace app {
namespace {

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

QByteArray ReadFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class FirstStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.isValid());
    delivered_ = root_.filePath(QStringLiteral("share/talvoren"));
    ASSERT_TRUE(QDir().mkpath(delivered_));
    WriteFile(delivered_ + "/talvoren.dbf", "table");
    WriteFile(delivered_ + "/talvoren.dbt", "memo");
    WriteFile(delivered_ + "/Talvoren.html", "help");
    // Delivered read-only, as a package installs them.
    for (const char* name : {"talvoren.dbf", "talvoren.dbt", "Talvoren.html"}) {
      QFile::setPermissions(delivered_ + "/" + name, QFileDevice::ReadOwner |
                                                         QFileDevice::ReadGroup |
                                                         QFileDevice::ReadOther);
    }
    data_ = root_.filePath(QStringLiteral("home/Talvoren"));
  }

  QStringList Entries(const QString& dir) const {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
  }

  QTemporaryDir root_;
  QString delivered_;
  QString data_;
};

TEST_F(FirstStartTest, AMissingDataFolderIsMadeWithTheDeliveredFiles) {
  EXPECT_TRUE(InstallDeliveredData(data_ + "/", delivered_));
  EXPECT_EQ(Entries(data_), (QStringList{"Talvoren.html", "talvoren.dbf", "talvoren.dbt"}));
  EXPECT_EQ(ReadFile(data_ + "/talvoren.dbf"), "table");
  EXPECT_EQ(ReadFile(data_ + "/talvoren.dbt"), "memo");
  EXPECT_EQ(ReadFile(data_ + "/Talvoren.html"), "help");
  EXPECT_TRUE(QFileInfo(data_ + "/talvoren.dbf").permissions() & QFileDevice::WriteOwner);
  // Nothing else beside the data folder (no staging folder left).
  EXPECT_EQ(Entries(root_.filePath("home")), QStringList{"Talvoren"});
}

TEST_F(FirstStartTest, AnExistingDataFolderIsNeverTouched) {
  struct Case {
    const char* name;
    QStringList files;  // in the data folder before the start
  };
  const std::vector<Case> cases = {
      {"empty folder", {}},
      {"a folder without a table", {"Talvoren.html"}},
      {"a folder with its own table", {"talvoren.dbf", "talvoren.dbt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(data_).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(data_));
    for (const QString& file : c.files) WriteFile(data_ + "/" + file, "mine");
    EXPECT_FALSE(InstallDeliveredData(data_, delivered_));
    QStringList sorted = c.files;
    sorted.sort();
    EXPECT_EQ(Entries(data_), sorted);
    for (const QString& file : c.files) EXPECT_EQ(ReadFile(data_ + "/" + file), "mine");
  }
}

TEST_F(FirstStartTest, WithoutDeliveredTableNothingIsMade) {
  // A program run from its build folder has no share/talvoren beside it.
  EXPECT_FALSE(InstallDeliveredData(data_, root_.filePath("nowhere")));
  EXPECT_FALSE(QFileInfo::exists(data_));
}

TEST_F(FirstStartTest, AFailedCopyLeavesNothingBehind) {
  // The data folder's parent is a file: neither the folder nor a staging folder can be made.
  WriteFile(root_.filePath("home"), "not a folder");
  try {
    InstallDeliveredData(data_, delivered_);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("n'ont pas pu être installés"), std::string::npos)
        << e.what();
  }
  EXPECT_EQ(ReadFile(root_.filePath("home")), "not a folder");
  EXPECT_EQ(Entries(root_.path()), (QStringList{"home", "share"}));
}

}  // namespace
}  // namespace app
