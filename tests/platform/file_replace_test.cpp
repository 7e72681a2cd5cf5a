// Replacing a set of files as one change, over real files in a temporary folder, with the
// system calls' failures (a full disk, a failed rename or sync) made by the test hook.
#include "platform/file_replace.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/temp_dir.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// A symbolic link at `link` to `target`; false where the system does not let this user make
// one (Windows without the privilege).
bool MakeLink(const std::string& target, const std::string& link) {
  std::error_code ec;
  fs::create_symlink(target, link, ec);
  return !ec;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    names.insert(it->path().filename().string());
  }
  return names;
}

class FileReplaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = testing_support::MakeTempDir("file_replace_");
    ASSERT_FALSE(root_.empty());
    live_ = root_ + "/live";
    target_ = root_ + "/target";
    fs::create_directory(live_);
    fs::create_directory(target_);
    WriteFile(live_ + "/talvoren.dbf", "new table");
    WriteFile(live_ + "/talvoren.dbt", std::string(10000, 'm'));
    WriteFile(live_ + "/talvoren.mdx", "new index");
  }
  void TearDown() override {
    SetFileCopyFaultForTesting(nullptr);
    std::error_code ec;
    if (!root_.empty()) fs::remove_all(root_, ec);
  }
  std::vector<FileCopy> Copies() const {
    return {{live_ + "/talvoren.dbf", target_ + "/Talvoren.dbf"},
            {live_ + "/talvoren.dbt", target_ + "/Talvoren.dbt"},
            {live_ + "/talvoren.mdx", target_ + "/Talvoren.mdx"}};
  }
  void WriteOldBackup() {
    WriteFile(target_ + "/Talvoren.dbf", "old table");
    WriteFile(target_ + "/Talvoren.dbt", "old memo");
    WriteFile(target_ + "/Talvoren.mdx", "old index");
  }
  void ExpectOldBackup() {
    EXPECT_EQ(ReadFile(target_ + "/Talvoren.dbf"), "old table");
    EXPECT_EQ(ReadFile(target_ + "/Talvoren.dbt"), "old memo");
    EXPECT_EQ(ReadFile(target_ + "/Talvoren.mdx"), "old index");
    EXPECT_EQ(Names(target_),
              (std::set<std::string>{"Talvoren.dbf", "Talvoren.dbt", "Talvoren.mdx"}));
  }
  void ExpectNewBackup() {
    EXPECT_EQ(ReadFile(target_ + "/Talvoren.dbf"), "new table");
    EXPECT_EQ(ReadFile(target_ + "/Talvoren.dbt"), std::string(10000, 'm'));
    EXPECT_EQ(ReadFile(target_ + "/Talvoren.mdx"), "new index");
    EXPECT_EQ(Names(target_),
              (std::set<std::string>{"Talvoren.dbf", "Talvoren.dbt", "Talvoren.mdx"}));
  }
  std::string root_, live_, target_;
};

TEST_F(FileReplaceTest, ReplacesEveryDestinationAndLeavesNoTemporaryFile) {
  WriteOldBackup();
  CopyFilesReplacing(Copies());
  ExpectNewBackup();
}

TEST_F(FileReplaceTest, FixedNamesAreUsedForTheTemporaryAndKeptFiles) {
  WriteOldBackup();
  std::set<std::string> seen;  // every name the change writes or keeps, as the hook sees it
  SetFileCopyFaultForTesting([&](const std::string& step, const std::string& path) {
    if (step == "create" || step == "keep") seen.insert(step + " " + path);
    return 0;
  });
  CopyFilesReplacing(Copies(), {".restauration", ".avant-restauration"});
  ExpectNewBackup();
  EXPECT_EQ(seen, (std::set<std::string>{"create " + target_ + "/Talvoren.dbf.restauration",
                                         "create " + target_ + "/Talvoren.dbt.restauration",
                                         "create " + target_ + "/Talvoren.mdx.restauration",
                                         "keep " + target_ + "/Talvoren.dbf",
                                         "keep " + target_ + "/Talvoren.dbt",
                                         "keep " + target_ + "/Talvoren.mdx"}));
}

TEST_F(FileReplaceTest, AFixedTemporaryNameThatExistsStopsTheChange) {
  WriteOldBackup();
  WriteFile(target_ + "/Talvoren.mdx.restauration", "left by another run");
  EXPECT_THROW(CopyFilesReplacing(Copies(), {".restauration", ".avant-restauration"}),
               EFileCopyError);
  EXPECT_EQ(ReadFile(target_ + "/Talvoren.dbf"), "old table");
  EXPECT_EQ(ReadFile(target_ + "/Talvoren.mdx"), "old index");
  EXPECT_EQ(ReadFile(target_ + "/Talvoren.mdx.restauration"), "left by another run");
  EXPECT_EQ(Names(target_).size(), 4u);
}

TEST_F(FileReplaceTest, MakesMissingDestinations) {
  CopyFilesReplacing(Copies());
  ExpectNewBackup();
  EXPECT_TRUE(fs::is_regular_file(target_ + "/Talvoren.dbf"));
}

TEST_F(FileReplaceTest, MissingSourceChangesNothing) {
  WriteOldBackup();
  fs::remove(live_ + "/talvoren.mdx");
  try {
    CopyFilesReplacing(Copies());
    FAIL() << "no error";
  } catch (const EFileCopyError& e) {
    EXPECT_EQ(e.File(), live_ + "/talvoren.mdx");
    EXPECT_EQ(e.Reason(), "No such file or directory");
  }
  ExpectOldBackup();
}

TEST_F(FileReplaceTest, MissingTargetFolderIsAnError) {
  std::vector<FileCopy> copies = Copies();
  for (FileCopy& copy : copies)
    copy.destination = root_ + "/nowhere/" + copy.destination.substr(target_.size() + 1);
  EXPECT_THROW(CopyFilesReplacing(copies), EFileCopyError);
  EXPECT_EQ(Names(root_), (std::set<std::string>{"live", "target"}));
}

TEST_F(FileReplaceTest, DestinationThatIsNotARegularFileIsRefusedBeforeAnyWrite) {
  WriteFile(target_ + "/Talvoren.dbf", "old table");
  fs::create_directory(target_ + "/Talvoren.dbt");
  const bool linked = MakeLink(root_ + "/elsewhere", target_ + "/Talvoren.mdx");
#ifndef _WIN32
  ASSERT_TRUE(linked);
#endif
  if (!linked) WriteFile(target_ + "/Talvoren.mdx", "old index");  // the folder is refused first
  try {
    CopyFilesReplacing(Copies());
    FAIL() << "no error";
  } catch (const EFileCopyError& e) {
    EXPECT_EQ(e.File(), target_ + "/Talvoren.dbt");
    EXPECT_EQ(e.Reason(), "not a regular file");
  }
  EXPECT_EQ(ReadFile(target_ + "/Talvoren.dbf"), "old table");
  EXPECT_EQ(Names(target_),
            (std::set<std::string>{"Talvoren.dbf", "Talvoren.dbt", "Talvoren.mdx"}));
  EXPECT_EQ(Names(root_), (std::set<std::string>{"live", "target"}));  // the link's target too
}

TEST_F(FileReplaceTest, SameDestinationTwiceIsRefused) {
  std::vector<FileCopy> copies = Copies();
  copies[2].destination = copies[0].destination;
  EXPECT_THROW(CopyFilesReplacing(copies), EFileCopyError);
  EXPECT_TRUE(Names(target_).empty());
}

TEST_F(FileReplaceTest, WriteReplacesTheWholeContent) {
  WriteFile(target_ + "/list.rtf", "an older and longer content");
  WriteFileReplacing(target_ + "/list.rtf", "new");
  EXPECT_EQ(ReadFile(target_ + "/list.rtf"), "new");
  EXPECT_EQ(Names(target_), std::set<std::string>{"list.rtf"});
}

TEST_F(FileReplaceTest, WriteNeverGoesThroughALink) {
  WriteFile(root_ + "/elsewhere", "someone else's");
  const bool linked = MakeLink(root_ + "/elsewhere", target_ + "/list.rtf");
#ifndef _WIN32
  ASSERT_TRUE(linked);
#endif
  if (!linked) GTEST_SKIP() << "platform-defined: this user may not make symbolic links here";
  ASSERT_TRUE(MakeLink(root_ + "/missing", target_ + "/other.rtf"));
  for (const char* name : {"/list.rtf", "/other.rtf"}) {
    try {
      WriteFileReplacing(target_ + name, "new");
      ADD_FAILURE() << name << ": no error";
    } catch (const EFileCopyError& e) {
      EXPECT_EQ(e.Reason(), "not a regular file");
      EXPECT_EQ(e.ErrorNumber(), 0);
    }
  }
  EXPECT_EQ(ReadFile(root_ + "/elsewhere"), "someone else's");
  EXPECT_EQ(Names(root_), (std::set<std::string>{"elsewhere", "live", "target"}));
  EXPECT_EQ(Names(target_), (std::set<std::string>{"list.rtf", "other.rtf"}));
}

TEST_F(FileReplaceTest, WriteOnAFullDiskKeepsTheOldContent) {
  WriteFile(target_ + "/list.rtf", "old");
  SetFileCopyFaultForTesting(
      [](const std::string& step, const std::string&) { return step == "write" ? ENOSPC : 0; });
  try {
    WriteFileReplacing(target_ + "/list.rtf", "new");
    FAIL() << "no error";
  } catch (const EFileCopyError& e) {
    EXPECT_EQ(e.ErrorNumber(), ENOSPC);
    EXPECT_EQ(e.File(), target_ + "/list.rtf");
  }
  EXPECT_EQ(ReadFile(target_ + "/list.rtf"), "old");
  EXPECT_EQ(Names(target_), std::set<std::string>{"list.rtf"});
}

// A system call that fails at one step, for the destination (or temporary file) named.
struct FaultCase {
  const char* name;
  const char* step;
  const char* file;  // the destination's name; the fault hits the first call on a path with it
  int error;
  const char* reason;
};

class FileReplaceFaultTest : public FileReplaceTest,
                             public ::testing::WithParamInterface<FaultCase> {
 protected:
  void InjectFault() {
    const FaultCase c = GetParam();
    SetFileCopyFaultForTesting(
        [c, fired = false](const std::string& step, const std::string& path) mutable {
          if (fired || step != c.step || path.find(c.file) == std::string::npos) return 0;
          fired = true;
          return c.error;
        });
  }
};

TEST_P(FileReplaceFaultTest, EarlierBackupStaysExactlyAsItWas) {
  WriteOldBackup();
  InjectFault();
  try {
    CopyFilesReplacing(Copies());
    FAIL() << "no error";
  } catch (const EFileCopyError& e) {
    EXPECT_EQ(e.Reason(), GetParam().reason);
    EXPECT_NE(e.File().find(GetParam().file), std::string::npos) << e.File();
  }
  ExpectOldBackup();
}

TEST_P(FileReplaceFaultTest, EmptyFolderStaysEmpty) {
  InjectFault();
  if (std::string(GetParam().step) == "keep") {  // nothing to keep: the step never runs
    CopyFilesReplacing(Copies());
    ExpectNewBackup();
    return;
  }
  EXPECT_THROW(CopyFilesReplacing(Copies()), EFileCopyError);
  EXPECT_TRUE(Names(target_).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Steps, FileReplaceFaultTest,
    ::testing::Values(
        FaultCase{"DiskFullWritingTheMemo", "write", "Talvoren.dbt", ENOSPC,
                  "No space left on device"},
        FaultCase{"CannotCreateTheIndexCopy", "create", "Talvoren.mdx", EACCES,
                  "Permission denied"},
        FaultCase{"SyncOfTheTableCopyFails", "sync", "Talvoren.dbf", EIO, "Input/output error"},
        FaultCase{"OldIndexCannotBeKept", "keep", "Talvoren.mdx", EMLINK, "Too many links"},
        FaultCase{"RenameOfTheIndexFails", "rename", "Talvoren.mdx", EIO, "Input/output error"},
        FaultCase{"FolderSyncAfterTheRenamesFails", "sync folder", "target", EIO,
                  "Input/output error"}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace platform
