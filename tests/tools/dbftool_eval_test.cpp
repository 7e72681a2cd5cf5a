// dbftool eval: one JSON line per record, the compile error on standard error.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dbf/base/coding.h"

namespace {

// Runs the eval command of dbftool on a small dBase table and checks its JSON lines, its messages
// and its exit status. The table layout is one constant array, from which MakeTable derives the
// header, the field descriptors and the column offsets of the records. The fixture writes that
// table into a directory of its own before a test and removes the directory afterwards. Its Run
// method goes through the shell, sends both output streams to files there and loads them into
// members for the test to inspect.
struct Field {
  const char* name;
  char type;
  int width;
  int decimals;
};

// MakeTable pairs value i of a row with entry i here, so the rows in SetUp must give five values
// in this order. A name has 11 bytes in its descriptor before the type byte.
const Field kFields[] = {
    {"NOM", 'C', 30, 0},   {"PRENOM", 'C', 30, 0}, {"NAISSANCE", 'D', 8, 0},
    {"TAILLE", 'N', 3, 0}, {"ACTUEL", 'N', 6, 2},
};

// A dBase IV table in code page 850 (language driver 0x02) built byte by byte.
std::string MakeTable(const std::vector<std::vector<std::string>>& rows) {
  const int n = sizeof kFields / sizeof kFields[0];
  // Starts at 1 for the deletion flag in front of the fields: 1 + 30 + 30 + 8 + 3 + 6 = 78 bytes.
  int record_size = 1;
  for (const Field& f : kFields) record_size += f.width;
  // File header, one 32-byte descriptor per field and the closing 0x0D: 32 + 32 * 5 + 1 = 193,
  // which is also the offset of the first record.
  const int header_size = 32 + 32 * n + 1;
  std::vector<uint8_t> bytes(static_cast<size_t>(header_size), 0);
  bytes[0] = 0x03;
  bytes[1] = 126;
  bytes[2] = 12;
  bytes[3] = 20;
  dbf::EncodeFixed32(&bytes[4], static_cast<uint32_t>(rows.size()));
  dbf::EncodeFixed16(&bytes[8], static_cast<uint16_t>(header_size));
  dbf::EncodeFixed16(&bytes[10], static_cast<uint16_t>(record_size));
  bytes[29] = 0x02;
  for (int i = 0; i < n; ++i) {
    uint8_t* d = &bytes[static_cast<size_t>(32 + 32 * i)];
    std::memcpy(d, kFields[i].name, std::strlen(kFields[i].name));
    d[11] = static_cast<uint8_t>(kFields[i].type);
    d[16] = static_cast<uint8_t>(kFields[i].width);
    d[17] = static_cast<uint8_t>(kFields[i].decimals);
  }
  bytes[static_cast<size_t>(header_size - 1)] = 0x0D;
  for (const auto& row : rows) {
    // A blank flag byte means a live record and a blank field an empty value, so the empty strings
    // of DURAND need no case of their own.
    std::string record(static_cast<size_t>(record_size), ' ');
    size_t offset = 1;
    for (int i = 0; i < n; ++i) {
      const std::string& value = row[static_cast<size_t>(i)];
      // A value must fit its width, because the subtraction below is unsigned and would wrap. In
      // ACTUEL, "72.50" takes 5 of 6 places and moves one to the right.
      const size_t width = static_cast<size_t>(kFields[i].width);
      // Character fields left-aligned, numbers right-aligned.
      const size_t at = kFields[i].type == 'N' ? width - value.size() : 0;
      record.replace(offset + at, value.size(), value);
      offset += width;
    }
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  bytes.push_back(0x1A);
  return std::string(bytes.begin(), bytes.end());
}

class DbftoolEval : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's directory.
    dir_ = ::testing::TempDir() + "dbftool_eval_" + std::to_string(getpid());
    std::system(("mkdir -p '" + dir_ + "'").c_str());
    table_ = dir_ + "/exams.dbf";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before dbftool opens it. Byte 0x90 is a capital E acute in code page 850.
    std::ofstream(table_, std::ios::binary)
        << MakeTable({{"DUPONT", "JEAN", "19800517", "172", "72.50"},
                      {"DURAND", "jean", "", "", ""},
                      {"MARTIN", "\x90LISE", "20011231", "160", "55.25"}});
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  // Runs dbftool eval with the arguments (each passed single-quoted); returns the exit status.
  int Run(const std::vector<std::string>& args) {
    std::string command = std::string("'") + DBFTOOL_PATH + "' eval";
    for (const std::string& arg : args) {
      std::string quoted;
      // A single quote closes the quoted text, adds an escaped quote and opens it again, so 'JEAN'
      // reaches dbftool with its quotes.
      for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
      command += " '" + quoted + "'";
    }
    command += " >'" + dir_ + "/out' 2>'" + dir_ + "/err'";
    const int status = std::system(command.c_str());
    out_ = Read(dir_ + "/out");
    err_ = Read(dir_ + "/err");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Run overwrites out_ and err_, so a test checks them before its next call.
  std::string dir_, table_, out_, err_;
};

TEST_F(DbftoolEval, BooleanFilter) {
  ASSERT_EQ(Run({table_, "PRENOM = 'JEAN'"}), 0) << err_;
  EXPECT_EQ(out_,
            "{\"recno\":1,\"kind\":\"boolean\",\"value\":true}\n"
            "{\"recno\":2,\"kind\":\"boolean\",\"value\":false}\n"
            "{\"recno\":3,\"kind\":\"boolean\",\"value\":false}\n");
  ASSERT_EQ(Run({table_, "PRENOM = 'JEAN'", "--ignore-case"}), 0) << err_;
  EXPECT_NE(out_.find("{\"recno\":2,\"kind\":\"boolean\",\"value\":true}"), std::string::npos);
}

TEST_F(DbftoolEval, TranslatedAndRawText) {
  ASSERT_EQ(Run({table_, "PRENOM"}), 0) << err_;
  EXPECT_NE(out_.find("{\"recno\":3,\"kind\":\"string\",\"value\":\"\xC3\x89LISE\"}"),
            std::string::npos)
      << out_;
  // With --raw the value keeps its padding: DUPONT and 24 blanks make the 30 columns of NOM.
  ASSERT_EQ(Run({table_, "NOM", "--raw"}), 0) << err_;
  EXPECT_NE(out_.find("\"value\":\"DUPONT                        \"}"), std::string::npos) << out_;
  // The expression is UTF-8 on the command line and ANSI inside.
  ASSERT_EQ(Run({table_, "PRENOM = '\xC3\x89LISE'"}), 0) << err_;
  EXPECT_NE(out_.find("{\"recno\":3,\"kind\":\"boolean\",\"value\":true}"), std::string::npos);
}

TEST_F(DbftoolEval, Kinds) {
  ASSERT_EQ(Run({table_, "TAILLE"}), 0) << err_;
  EXPECT_NE(out_.find("{\"recno\":1,\"kind\":\"integer\",\"value\":172}"), std::string::npos);
  ASSERT_EQ(Run({table_, "ACTUEL + 1"}), 0) << err_;
  EXPECT_NE(out_.find("{\"recno\":1,\"kind\":\"float\",\"value\":73.5}"), std::string::npos);
  ASSERT_EQ(Run({table_, "NAISSANCE"}), 0) << err_;
  EXPECT_NE(out_.find("{\"recno\":1,\"kind\":\"datetime\",\"value\":\"1980-05-17\"}"),
            std::string::npos)
      << out_;
  // STR pads 55.25 to 6 characters, which gives the blank between the date digits and the number.
  ASSERT_EQ(Run({table_, "DTOS(NAISSANCE) + STR(ACTUEL, 6, 2)"}), 0) << err_;
  EXPECT_NE(out_.find("{\"recno\":3,\"kind\":\"string\",\"value\":\"20011231 55.25\"}"),
            std::string::npos)
      << out_;
}

TEST_F(DbftoolEval, CompileErrorOnceOnStandardError) {
  EXPECT_EQ(Run({table_, "TAILLE - 1"}), 1);
  EXPECT_EQ(out_, "");
  // The exact match also shows that the message comes once, not once for each of the three
  // records.
  EXPECT_EQ(err_, "Index based on unknown field \"-\".\n");
  EXPECT_EQ(Run({table_, "NAISSANCE > 0"}), 1);
  EXPECT_EQ(err_, "Argument type mismatch\n");
}

TEST_F(DbftoolEval, Usage) {
  EXPECT_EQ(Run({table_}), 2);
  EXPECT_EQ(Run({table_, "NOM", "--bogus"}), 2);
  // A table that cannot be opened gives 1, while the malformed calls above give 2.
  EXPECT_EQ(Run({dir_ + "/missing.dbf", "NOM"}), 1);
}

}  // namespace
