// The export's output file: written to disk before it is put in place, the folder written
// after, and a file that another program makes in the meantime never replaced.
#include "tools/dbftool/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/dbftool/text_file_writer.h"
#include "tools/support/tool_runner.h"

namespace {

namespace fs = std::filesystem;
using dbftool::OutputFile;
using testing_support::ToolRunner;

struct MovePath {
  const char* name;
  bool link_only;  // the path of systems whose rename cannot refuse to replace
};

class OutputFileCommit : public ::testing::TestWithParam<MovePath> {
 protected:
  void TearDown() override { OutputFile::SetCommitHooksForTesting(nullptr, false); }

  // Writes `text` through the export's text writer to the output's temporary file.
  static void WriteAll(OutputFile& out, const std::string& text) {
    dbftool::TextFileWriter writer(out.TemporaryPath());
    writer.Write(text);
    writer.Close();
  }

  std::vector<std::string> FolderEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(run_.dir())) {
      const std::string name = entry.path().filename().string();
      if (name != ".out" && name != ".err") names.push_back(name);
    }
    return names;
  }

  ToolRunner run_;
};

TEST_P(OutputFileCommit, PutsTheWrittenFileInPlaceAndLeavesNoTemporaryName) {
  OutputFile::SetCommitHooksForTesting(nullptr, GetParam().link_only);
  const std::string path = run_.File("out.csv");
  {
    OutputFile out(path, false);
    WriteAll(out, "ours\n");
    out.Commit();
  }
  EXPECT_EQ(ToolRunner::Read(path), "ours\n");
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"out.csv"});
}

TEST_P(OutputFileCommit, KeepsAFileMadeBetweenTheCheckAndTheMove) {
  const std::string path = run_.File("out.csv");
  OutputFile::SetCommitHooksForTesting([&] { ToolRunner::Write(path, "theirs\n"); },
                                       GetParam().link_only);
  {
    OutputFile out(path, false);
    WriteAll(out, "ours\n");
    try {
      out.Commit();
      ADD_FAILURE() << "the file made meanwhile was replaced";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("already exists; it is left as it is"),
                std::string::npos)
          << e.what();
    }
  }
  EXPECT_EQ(ToolRunner::Read(path), "theirs\n");
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"out.csv"});  // temporary removed
}

TEST_P(OutputFileCommit, WithReplaceTakesThePlaceOfAFileMadeMeanwhile) {
  const std::string path = run_.File("out.csv");
  OutputFile::SetCommitHooksForTesting([&] { ToolRunner::Write(path, "theirs\n"); },
                                       GetParam().link_only);
  {
    OutputFile out(path, true);
    WriteAll(out, "ours\n");
    out.Commit();
  }
  EXPECT_EQ(ToolRunner::Read(path), "ours\n");
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"out.csv"});
}

INSTANTIATE_TEST_SUITE_P(Moves, OutputFileCommit,
                         ::testing::Values(MovePath{"NoReplaceRename", false},
                                           MovePath{"LinkThenUnlink", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextFileWriter, ReportsADiskThatIsFullWhenClosing) {
  dbftool::TextFileWriter writer("/dev/full");
  writer.Write("a few bytes that stay in the buffer until the close");
  try {
    writer.Close();
    ADD_FAILURE() << "a failed write reported as success";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot write \"/dev/full\": No space left on device.");
  }
}

// The order of the system calls of a real export, as strace sees them: the temporary file is
// synced before the move, the move refuses to replace, the folder is synced after it.
TEST(ExportOnDisk, SyncsTheFileBeforeTheMoveAndTheFolderAfter) {
  ToolRunner run;
  if (run.Run("strace", {"-o", "/dev/null", "true"}) != 0) {
    GTEST_SKIP() << "strace cannot trace here: " << run.err();
  }
  const std::string table = run.File("t.dbf");
  ASSERT_EQ(run.Tool({"create", table, "NOM:C:10"}), 0) << run.err();
  ASSERT_EQ(run.Tool({"append", table, "NOM=un"}), 0) << run.err();
  const std::string log = run.File("trace.log");
  const std::string folder = fs::canonical(run.dir()).string();
  // (The leak checker of a sanitizer build cannot work under a tracer.)
  const std::vector<std::string> trace_args = {
      "-f",
      "-y",
      "-o",
      log,
      "-E",
      "ASAN_OPTIONS=detect_leaks=0",
      "-e",
      "trace=fsync,fdatasync,rename,renameat,renameat2,link,linkat",
      DBFTOOL_PATH,
      "export",
      table,
      "--csv",
      run.File("out.csv")};
  ASSERT_EQ(run.Run("strace", trace_args), 0) << run.err();
  std::vector<std::string> calls;
  {
    std::istringstream lines(ToolRunner::Read(log));
    for (std::string line; std::getline(lines, line);) calls.push_back(line);
  }
  auto find = [&](size_t from, auto&& matches) {
    for (size_t i = from; i < calls.size(); ++i) {
      if (matches(calls[i])) return i;
    }
    return calls.size();
  };
  auto has = [](const std::string& line, const std::string& part) {
    return line.find(part) != std::string::npos;
  };
  const size_t file_sync = find(0, [&](const std::string& l) {
    return has(l, "fsync(") && has(l, "/.out.csv.part") && has(l, "= 0");
  });
  const size_t move = find(file_sync, [&](const std::string& l) {
    return (has(l, "renameat2(") && has(l, "RENAME_NOREPLACE")) || has(l, "link(") ||
           has(l, "linkat(");
  });
  const size_t folder_sync = find(
      move, [&](const std::string& l) { return has(l, "fsync(") && has(l, "<" + folder + ">"); });
  const std::string trace = ToolRunner::Read(log);
  EXPECT_LT(file_sync, calls.size()) << "no sync of the temporary file before the move\n" << trace;
  EXPECT_LT(move, calls.size()) << "no move that refuses to replace after the sync\n" << trace;
  EXPECT_LT(folder_sync, calls.size()) << "no sync of the folder after the move\n" << trace;
  EXPECT_EQ(ToolRunner::Read(run.File("out.csv")), "NOM\r\nun\r\n");
}

// Links planted at the temporary names (one leading nowhere, one to a file) are never
// followed: the export takes the next free name, the links and their targets stay as they were.
TEST(OutputFileTemporary, PlantedLinksAtItsNamesAreNeverFollowed) {
  ToolRunner run;
  fs::create_symlink(run.File("victim"), run.File(".out.csv.part1"));
  ToolRunner::Write(run.File("kept"), "kept\n");
  fs::create_symlink(run.File("kept"), run.File(".out.csv.part2"));
  OutputFile::SetTemporaryNumbersForTesting({1, 2, 3});
  {
    OutputFile out(run.File("out.csv"), false);
    EXPECT_EQ(out.TemporaryPath(), run.File(".out.csv.part3"));
    dbftool::TextFileWriter writer(out.TemporaryPath());
    writer.Write("ours\n");
    writer.Close();
    out.Commit();
  }
  OutputFile::SetTemporaryNumbersForTesting({});
  EXPECT_FALSE(fs::exists(fs::symlink_status(run.File("victim"))));
  EXPECT_EQ(ToolRunner::Read(run.File("kept")), "kept\n");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(run.File(".out.csv.part1"))));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(run.File(".out.csv.part2"))));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(run.File("out.csv"))));
  EXPECT_EQ(ToolRunner::Read(run.File("out.csv")), "ours\n");
}

TEST(OutputFileTemporary, EveryNameTakenIsAnError) {
  ToolRunner run;
  fs::create_symlink(run.File("victim"), run.File(".out.csv.part1"));
  OutputFile::SetTemporaryNumbersForTesting({1});
  EXPECT_THROW(OutputFile(run.File("out.csv"), false), std::runtime_error);
  OutputFile::SetTemporaryNumbersForTesting({});
  EXPECT_FALSE(fs::exists(fs::symlink_status(run.File("victim"))));
}

// What killed exports left is removed by the next export to that file; what a running
// export holds, links, and the temporary files of other names stay.
TEST(OutputFileTemporary, StaleTemporariesOfKilledExportsAreRemoved) {
  ToolRunner run;
  for (const char* name : {".out.csv.part12", ".out.csv.part77-journal", ".out.csv.part5",
                           ".other.csv.part1", ".out.csv.partial", "out.csv.part3"}) {
    ToolRunner::Write(run.File(name), "left\n");
  }
  fs::create_symlink(run.File("elsewhere"), run.File(".out.csv.part9"));
  // A running export: its temporary file locked.
  const int held = open(run.File(".out.csv.part5").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  {
    OutputFile out(run.File("out.csv"), false);
    EXPECT_FALSE(fs::exists(run.File(".out.csv.part12")));
    EXPECT_FALSE(fs::exists(run.File(".out.csv.part77-journal")));
    EXPECT_TRUE(fs::exists(run.File(".out.csv.part5")));
    EXPECT_TRUE(fs::exists(run.File(".other.csv.part1")));
    EXPECT_TRUE(fs::exists(run.File(".out.csv.partial")));
    EXPECT_TRUE(fs::exists(run.File("out.csv.part3")));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(run.File(".out.csv.part9"))));
    // Its own temporary file is locked in turn for as long as it lives.
    const int probe = open(out.TemporaryPath().c_str(), O_RDONLY);
    ASSERT_GE(probe, 0);
    EXPECT_NE(flock(probe, LOCK_EX | LOCK_NB), 0);
    close(probe);
  }
  close(held);
}

// Killed exports leave their temporary files (no lock held on them any more); the next export
// to that file removes them.
TEST(OutputFileTemporary, KilledExportLeavesNothingAfterTheNextExport) {
  ToolRunner run;
  ASSERT_EQ(run.Tool({"create", "t.dbf", "NOM:C:20"}), 0) << run.err();
  ASSERT_EQ(run.Tool({"append", "t.dbf", "NOM=A"}), 0) << run.err();
  // What three killed exports left.
  for (int i = 0; i < 3; ++i) {
    ToolRunner::Write(run.File(".out.csv.part" + std::to_string(100 + i)), "half\n");
  }
  ASSERT_EQ(run.Tool({"export", "t.dbf", "--csv", "out.csv"}), 0) << run.err();
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(run.dir())) {
    const std::string name = entry.path().filename().string();
    if (name != ".out" && name != ".err") names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"out.csv", "t.dbf"}));
}

struct NotRegular {
  const char* name;
  void (*make)(const std::string& path);
  const char* says;
};

class ReplaceRefuses : public ::testing::TestWithParam<NotRegular> {};

// --replace takes the place of a regular file only: a FIFO, a device node, a folder and a
// link (made in the test's own folder) stay what they are.
TEST_P(ReplaceRefuses, AnythingButARegularFile) {
  ToolRunner run;
  ASSERT_EQ(run.Tool({"create", "t.dbf", "NOM:C:20"}), 0) << run.err();
  const std::string target = run.File("target");
  GetParam().make(target);
  if (!fs::exists(fs::symlink_status(target))) GTEST_SKIP() << "a device node needs root";
  const fs::file_type before = fs::symlink_status(target).type();
  EXPECT_EQ(run.Tool({"export", "t.dbf", "--csv", target, "--replace"}), 1);
  EXPECT_NE(run.err().find("\"" + target + "\" " + GetParam().says), std::string::npos)
      << run.err();
  EXPECT_EQ(fs::symlink_status(target).type(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, ReplaceRefuses,
    ::testing::Values(
        NotRegular{"Fifo", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
                   "is not a regular file"},
        NotRegular{"DeviceNode",
                   [](const std::string& p) {
                     // The null device's numbers, in the test's folder (root only).
                     (void)mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 3));
                   },
                   "is not a regular file"},
        NotRegular{"Folder", [](const std::string& p) { fs::create_directory(p); }, "is a folder"},
        NotRegular{"Link",
                   [](const std::string& p) {
                     ToolRunner::Write(p + ".real", "real\n");
                     fs::create_symlink(p + ".real", p);
                   },
                   "is a link"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
