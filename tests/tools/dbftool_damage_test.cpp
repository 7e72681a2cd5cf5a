// Damaged and hostile input through dbftool: each gives a clear error or the defined result,
// never a crash or a hang, and a command that only reads leaves every file as it was.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// `text` as one word for the shell.
std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

class DbftoolDamage : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ::testing::TempDir() + "dbftool_damage_" + std::to_string(getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::system(("rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "'").c_str());
    table_ = dir_ + "/talvoren.dbf";
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  int Run(const std::string& command, const std::vector<std::string>& args) {
    std::string line = std::string("timeout 60 '") + DBFTOOL_PATH + "' " + command;
    for (const std::string& arg : args) line += " " + Quoted(arg);
    line += " >'" + dir_ + "/out' 2>'" + dir_ + "/err'";
    const int status = std::system(line.c_str());
    out_ = Read(dir_ + "/out");
    err_ = Read(dir_ + "/err");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The delivered table with a few rows and the tag NOM.
  void MakeExamTable(const std::vector<std::string>& names) {
    ASSERT_EQ(Run("install-data", {dir_}), 0) << err_;
    for (const auto& n : names) {
      ASSERT_EQ(Run("append", {table_, "NOM=" + n, "PRENOM=Jean", "REMARQUES=vu le " + n}), 0)
          << err_;
    }
    ASSERT_EQ(Run("index", {table_, "NOM", "NOM"}), 0) << err_;
  }
  // Replaces the first run of `from` in the file by `to` (same length).
  void Patch(const std::string& path, const std::string& from, const std::string& to) {
    std::string bytes = Read(path);
    const size_t at = bytes.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    bytes.replace(at, to.size(), to);
    Write(path, bytes);
  }

  std::string dir_, table_, out_, err_;
};

uint32_t Get32(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
         static_cast<uint8_t>(b[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

// An index file cut short, its last leaf gone (found by the index fuzz target): the page past
// the end reads as an empty leaf, and the walk, which finds its place again by key at every
// step in a shared file, went round for ever. It now stops with the error naming the tag and
// the table at that page; check names the damage and reindex repairs it.
TEST_F(DbftoolDamage, WalkOfAnIndexCutShortEndsWithAnError) {
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) names.push_back("NOM" + std::to_string(100 + i));
  MakeExamTable(names);
  const std::string mdx = dir_ + "/talvoren.mdx";
  std::string bytes = Read(mdx);
  const size_t tagHeader = Get32(bytes, 544) * 512u;   // slot 0: the tag NOM
  const size_t root = Get32(bytes, tagHeader) * 512u;  // an inner page over two leaves
  ASSERT_EQ(Get32(bytes, root), 1u);
  const size_t lastLeaf = Get32(bytes, root + 8 + 36) * 512u;  // the child of entry 1
  ASSERT_EQ(lastLeaf + 1024, bytes.size());
  bytes.resize(lastLeaf);
  Write(mdx, bytes);
  EXPECT_EQ(Run("walk", {table_, "NOM"}), 1);
  EXPECT_NE(err_.find("Tag NOM of table \"" + table_ + "\" is damaged"), std::string::npos) << err_;
  EXPECT_NE(Run("walk", {table_, "NOM", "--reverse"}), 124);  // 124: stopped by timeout
  EXPECT_EQ(Run("check", {table_}), 1);
  EXPECT_NE(out_.find("NOM: "), std::string::npos) << out_;
  EXPECT_EQ(Read(mdx), bytes);  // none of them wrote
  ASSERT_EQ(Run("reindex", {table_}), 0) << err_;
  EXPECT_EQ(Run("check", {table_}), 0) << out_;
  ASSERT_EQ(Run("walk", {table_, "NOM"}), 0) << err_;
  EXPECT_EQ(std::count(out_.begin(), out_.end(), '\n'), 40);
}

// A damaged tag never reads as a shorter list: walk and list through it end with the error
// that names the tag and the table (exit 1), whatever the damage.
struct TagDamageCase {
  const char* name;
  // Changes the index file's bytes; `tag` is the offset of the tag header, `root` of the root
  // (an inner page over two leaves).
  void (*damage)(std::string& mdx, size_t tag, size_t root);
};

void Put32(std::string& b, size_t at, uint32_t v);

const TagDamageCase kTagDamage[] = {
    {"root_past_the_end", [](std::string& b, size_t tag, size_t) { Put32(b, tag, 0x4000); }},
    {"leaf_never_written",  // as a failed write leaves it: the block is there, all zeros
     [](std::string& b, size_t, size_t root) {
       const size_t leaf = Get32(b, root + 8 + 36) * 512u;
       std::fill(b.begin() + static_cast<long>(leaf), b.begin() + static_cast<long>(leaf) + 1024,
                 '\0');
     }},
    {"child_past_the_end",
     [](std::string& b, size_t, size_t root) { Put32(b, root + 8 + 36, 0x4000); }},
    {"child_is_the_root",
     [](std::string& b, size_t, size_t root) {
       Put32(b, root + 8, static_cast<uint32_t>(root / 512));
     }},
};

class TagDamageTest : public DbftoolDamage, public ::testing::WithParamInterface<TagDamageCase> {};

TEST_P(TagDamageTest, WalkAndListEndWithTheErrorNamingTheTag) {
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) names.push_back("NOM" + std::to_string(100 + i));
  MakeExamTable(names);
  const std::string mdx = dir_ + "/talvoren.mdx";
  std::string bytes = Read(mdx);
  const size_t tag = Get32(bytes, 544) * 512u;
  const size_t root = Get32(bytes, tag) * 512u;
  ASSERT_EQ(Get32(bytes, root), 1u);
  GetParam().damage(bytes, tag, root);
  Write(mdx, bytes);
  const std::string named = "Tag NOM of table \"" + table_ + "\" is damaged";
  for (const auto& command :
       std::vector<std::vector<std::string>>{{"walk", table_, "NOM"},
                                             {"walk", table_, "NOM", "--reverse"},
                                             {"list", table_, "--index", "NOM"}}) {
    const std::vector<std::string> args(command.begin() + 1, command.end());
    EXPECT_EQ(Run(command[0], args), 1) << command[0] << " printed " << out_;
    EXPECT_NE(err_.find(named), std::string::npos) << command[0] << ": " << err_;
  }
  // The table itself stays readable, and reindex repairs the tag.
  EXPECT_EQ(Run("list", {table_}), 0) << err_;
  EXPECT_EQ(std::count(out_.begin(), out_.end(), '\n'), 40);
  ASSERT_EQ(Run("reindex", {table_}), 0) << err_;
  ASSERT_EQ(Run("list", {table_, "--index", "NOM"}), 0) << err_;
  EXPECT_EQ(std::count(out_.begin(), out_.end(), '\n'), 40);
}

INSTANTIATE_TEST_SUITE_P(Cases, TagDamageTest, ::testing::ValuesIn(kTagDamage),
                         [](const auto& info) { return std::string(info.param.name); });

// A real limit on the size of the files this process may write (as a full disk gives it:
// the write fails with EFBIG, SIGXFSZ ignored): at every limit an append either works or
// fails with exit 1 leaving the table, its memo file and its index as they were.
TEST_F(DbftoolDamage, AppendAtAFileSizeLimitWorksOrChangesNothing) {
  std::vector<std::string> names;
  for (int i = 0; i < 26; ++i) names.push_back("NOM" + std::to_string(100 + i));
  MakeExamTable(names);
  const std::string stem = table_.substr(0, table_.size() - 4);
  int refused = 0, written = 0;
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string dbf = Read(table_), dbt = Read(stem + ".dbt"), mdx = Read(stem + ".mdx");
    // The limit lies past the end of both files (so that a write back is possible), a few
    // blocks on: some appends fit, others meet it at the record or in a page split.
    const size_t largest = std::max(dbf.size(), mdx.size());
    const size_t blocks = (largest + 511) / 512 + static_cast<size_t>(attempt % 3);
    const std::string line = "sh -c \"trap '' XFSZ; ulimit -f " + std::to_string(blocks) +
                             "; exec '" + DBFTOOL_PATH + "' append " + Quoted(table_) +
                             " NOM=LIMITE" + std::to_string(100 + attempt) + "\" >'" + dir_ +
                             "/out' 2>'" + dir_ + "/err'";
    const int status = std::system(line.c_str());
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == 0) {
      ++written;
    } else {
      ASSERT_EQ(code, 1) << Read(dir_ + "/err");
      EXPECT_NE(Read(dir_ + "/err").find("File too large"), std::string::npos);
      ++refused;
      EXPECT_TRUE(Read(table_) == dbf) << "table changed at a limit of " << blocks;
      EXPECT_TRUE(Read(stem + ".dbt") == dbt) << "memo changed at a limit of " << blocks;
      EXPECT_TRUE(Read(stem + ".mdx") == mdx) << "index changed at a limit of " << blocks;
    }
    ASSERT_EQ(Run("check", {table_}), 0) << "limit " << blocks << ": " << out_;
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(written, 0);
  std::printf("file size limits: %d appends refused whole, %d written\n", refused, written);
  ASSERT_EQ(Run("list", {table_, "--index", "NOM"}), 0) << err_;
  EXPECT_EQ(std::count(out_.begin(), out_.end(), '\n'), 26 + written);
}

// An appender killed after it took its record number, then another appender after it: the
// slot stays zero-filled. It is no row: the lists pass over it, dump --deleted shows it as
// never written and check names it. Reindex makes it an ordinary deleted record (a blank
// record with the deletion mark) and changes nothing else of the table: check is ok again.
TEST_F(DbftoolDamage, ASlotNeverWrittenIsNoRow) {
  MakeExamTable({"MARTIN", "DUPONT"});
  std::string bytes = Read(table_);
  const size_t header = static_cast<uint8_t>(bytes[8]) | static_cast<uint8_t>(bytes[9]) << 8;
  const size_t size = static_cast<uint8_t>(bytes[10]) | static_cast<uint8_t>(bytes[11]) << 8;
  ASSERT_EQ(bytes.size(), header + 2 * size + 1);  // two records and the end-of-file byte
  bytes.resize(header + 2 * size);
  bytes += std::string(size, '\0') + "\x1A";
  bytes[4] = 3;  // the killed appender had counted its record
  Write(table_, bytes);
  ASSERT_EQ(Run("append", {table_, "NOM=APRES"}), 0) << err_;
  ASSERT_EQ(Run("list", {table_}), 0) << err_;
  EXPECT_EQ(std::count(out_.begin(), out_.end(), '\n'), 3) << out_;
  EXPECT_EQ(out_.find("\"recno\":3"), std::string::npos) << out_;
  ASSERT_EQ(Run("dump", {table_, "--deleted"}), 0) << err_;
  EXPECT_NE(out_.find("{\"recno\":3,\"deleted\":true,\"never_written\":true}"), std::string::npos)
      << out_;
  EXPECT_EQ(Run("check", {table_}), 1);
  EXPECT_EQ(out_, "NOM: record 3 was never written (an appender stopped before writing it)\n");
  const std::string before = Read(table_);
  ASSERT_EQ(Run("reindex", {table_}), 0) << err_;
  EXPECT_EQ(Run("check", {table_}), 0) << out_;
  const std::string after = Read(table_);
  ASSERT_EQ(after.size(), before.size());
  const size_t slot = header + 2 * size;
  EXPECT_EQ(after.substr(0, slot), before.substr(0, slot));
  EXPECT_EQ(after.substr(slot + size), before.substr(slot + size));
  EXPECT_EQ(after.substr(slot, size), "*" + std::string(size - 1, ' '));
  ASSERT_EQ(Run("dump", {table_, "--deleted"}), 0) << err_;
  EXPECT_NE(out_.find("{\"recno\":3,\"deleted\":true,"), std::string::npos) << out_;
  EXPECT_EQ(out_.find("never_written"), std::string::npos) << out_;
  ASSERT_EQ(Run("list", {table_, "--index", "NOM"}), 0) << err_;
  EXPECT_EQ(std::count(out_.begin(), out_.end(), '\n'), 3) << out_;
  EXPECT_EQ(out_.find("\"recno\":3"), std::string::npos) << out_;
  ASSERT_EQ(Run("walk", {table_, "NOM"}), 0) << err_;
  EXPECT_NE(out_.find("3 "), std::string::npos) << out_;  // a deleted record has its key
}

// An expression longer than the tag header holds (219 characters) is refused when the tag is
// made, and the index stays as it was; one of 219 characters is taken whole.
TEST_F(DbftoolDamage, AnExpressionTooLongForTheTagHeaderIsRefused) {
  MakeExamTable({"MARTIN", "DUPONT"});
  std::string longest = "NOM";
  while (longest.size() + 3 <= 219) longest += "+\"\"";
  while (longest.size() < 219) longest += " ";
  const std::string mdx = Read(dir_ + "/talvoren.mdx");
  EXPECT_EQ(Run("index", {table_, "LONG", longest + " "}), 1);
  EXPECT_EQ(err_,
            "Index expression of tag LONG is 220 characters long, more than the 219 a tag header "
            "can hold.\n");
  EXPECT_EQ(Read(dir_ + "/talvoren.mdx"), mdx);
  ASSERT_EQ(Run("index", {table_, "LONGEST", longest}), 0) << err_;
  ASSERT_EQ(Run("info", {table_, "--json"}), 0) << err_;
  EXPECT_NE(out_.find("\"name\":\"LONGEST\""), std::string::npos) << out_;
  ASSERT_EQ(Run("check", {table_}), 0) << out_;
  ASSERT_EQ(Run("reindex", {table_}), 0) << err_;
  EXPECT_EQ(Run("check", {table_}), 0) << out_;
}

// A header size too small for the field descriptors (here 33): a write would land on them.
// The table is refused for writing, the file stays as it is, and it can still be read.
TEST_F(DbftoolDamage, AHeaderTooSmallForItsDescriptorsIsNotWritten) {
  MakeExamTable({"MARTIN", "DUPONT"});
  std::string bytes = Read(table_);
  bytes[8] = 33;
  bytes[9] = 0;
  Write(table_, bytes);
  for (const auto& command :
       std::vector<std::vector<std::string>>{{"edit", table_, "1", "NOM=ECRASE"},
                                             {"append", table_, "NOM=NOUVEAU"},
                                             {"delete", table_, "1"}}) {
    const std::vector<std::string> args(command.begin() + 1, command.end());
    EXPECT_EQ(Run(command[0], args), 1) << command[0];
    EXPECT_NE(err_.find("header size 33 is below the 65 bytes its 1 field descriptors take"),
              std::string::npos)
        << err_;
    EXPECT_EQ(Read(table_), bytes) << command[0] << " wrote";
  }
  EXPECT_EQ(Run("info", {table_}), 0) << err_;
}

// An index whose language driver is not the table's cannot be used: the table is refused for
// writing (its writes would leave the index out of step), nothing is written, and reindex
// rebuilds the index, after which writes keep it in step.
TEST_F(DbftoolDamage, AnUnusableIndexStopsWritesUntilReindex) {
  MakeExamTable({"MARTIN", "DUPONT"});
  const std::string mdxPath = dir_ + "/talvoren.mdx";
  std::string mdx = Read(mdxPath);
  ASSERT_EQ(static_cast<uint8_t>(mdx[31]), 0x0E);
  mdx[31] = 0x02;
  Write(mdxPath, mdx);
  const std::string dbf = Read(table_);
  for (const auto& command :
       std::vector<std::vector<std::string>>{{"append", table_, "NOM=AVANT"},
                                             {"edit", table_, "1", "NOM=ALBERT"},
                                             {"delete", table_, "2"}}) {
    const std::vector<std::string> args(command.begin() + 1, command.end());
    EXPECT_EQ(Run(command[0], args), 1) << command[0];
    EXPECT_NE(err_.find("cannot be used with this table"), std::string::npos) << err_;
    EXPECT_EQ(Read(table_), dbf) << command[0] << " wrote the table";
    EXPECT_EQ(Read(mdxPath), mdx) << command[0] << " wrote the index";
  }
  ASSERT_EQ(Run("reindex", {table_, "NOM"}), 0) << err_;
  EXPECT_EQ(Run("check", {table_}), 0) << out_;
  ASSERT_EQ(Run("append", {table_, "NOM=APRES"}), 0) << err_;
  EXPECT_EQ(Run("check", {table_}), 0) << out_;
  ASSERT_EQ(Run("walk", {table_, "NOM"}), 0) << err_;
  EXPECT_EQ(out_, "3 APRES\n2 DUPONT\n1 MARTIN\n");
}

// reindex killed (kill -9) at several moments: the tag then reads complete or is refused with
// the error naming it, never as a shorter list; a reindex that runs to its end mends it.
TEST_F(DbftoolDamage, AKilledReindexNeverLeavesAShortList) {
  ASSERT_EQ(Run("install-data", {dir_}), 0) << err_;
  std::string csv = "NOM,PRENOM\n";
  constexpr int kRows = 3000;
  for (int i = 0; i < kRows; ++i)
    csv += "NOM" + std::to_string(100000 + (i * 7919) % kRows) + ",Jean\n";
  Write(dir_ + "/rows.csv", csv);
  ASSERT_EQ(Run("import", {table_, dir_ + "/rows.csv"}), 0) << err_;
  ASSERT_EQ(Run("index", {table_, "NOM", "NOM"}), 0) << err_;
  int complete = 0, refused = 0;
  for (const char* delay : {"0.01", "0.02", "0.03", "0.05", "0.08", "0.12"}) {
    const std::string line = std::string("timeout -s KILL ") + delay + " '" + DBFTOOL_PATH +
                             "' reindex " + Quoted(table_) + " >/dev/null 2>&1";
    std::system(line.c_str());
    const int code = Run("list", {table_, "--index", "NOM"});
    if (code == 0) {
      EXPECT_EQ(std::count(out_.begin(), out_.end(), '\n'), kRows) << "killed after " << delay;
      ++complete;
    } else {
      EXPECT_EQ(code, 1);
      EXPECT_NE(err_.find("Tag NOM of table"), std::string::npos) << err_;
      ++refused;
      ASSERT_EQ(Run("reindex", {table_}), 0) << err_;
    }
  }
  std::printf("killed reindex: %d complete, %d refused until rebuilt\n", complete, refused);
  EXPECT_EQ(Run("check", {table_}), 0) << out_;
}

// A tag header whose key length is longer than its expression's keys (found by the index
// fuzz target: check read the keys past their end): check names the tag as unusable. Reindex
// keeps the tag header as it is; making the tag again mends it.
TEST_F(DbftoolDamage, KeyLengthLongerThanTheExpressionIsNamed) {
  MakeExamTable({"DUPONT", "MARTIN"});
  const std::string mdx = dir_ + "/talvoren.mdx";
  std::string bytes = Read(mdx);
  const size_t tagHeader = Get32(bytes, 544) * 512u;
  ASSERT_EQ(static_cast<uint8_t>(bytes[tagHeader + 12]), 30);  // NOM: key length 30
  bytes[tagHeader + 12] = 32;  // still fits the key record length of 36
  Write(mdx, bytes);
  EXPECT_EQ(Run("check", {table_}), 1);
  EXPECT_EQ(out_, "NOM: its key expression cannot be used\n");
  EXPECT_EQ(Read(mdx), bytes);
  ASSERT_EQ(Run("index", {table_, "NOM", "NOM"}), 0) << err_;
  EXPECT_EQ(Run("check", {table_}), 0) << out_;
}

// A date-time field holding bytes that are no number (found by the table fuzz target: the
// value was turned into an integer): dump shows null.
TEST_F(DbftoolDamage, DateTimeThatIsNoNumberDumpsAsNull) {
  std::string b(32, '\0');
  b[0] = 0x03;
  b[4] = 1;      // one record
  b[8] = 65;     // header: 32 + 32 + 1
  b[10] = 9;     // record: flag + 8
  b[29] = 0x0E;  // code page 850
  std::string field(32, '\0');
  field.replace(0, 2, "TS");
  field[11] = '@';
  field[16] = 8;
  b += field + "\x0D" + " " + std::string(8, '\xFF') + "\x1A";
  Write(table_, b);
  ASSERT_EQ(Run("dump", {table_}), 0) << err_;
  EXPECT_EQ(out_, "{\"recno\":1,\"deleted\":false,\"values\":{\"TS\":null}}\n");
  EXPECT_EQ(Read(table_), b);
}

// ---- Bad input, one case per row ----

// Layout of the delivered table (fixed by install-data): header and record sizes, offsets.
constexpr size_t kHeaderSize = 449;
constexpr size_t kRecordSize = 145;
constexpr size_t kTaille = 77;      // N 3
constexpr size_t kNaissance = 61;   // D 8
constexpr size_t kActuel = 80;      // N 6.2
constexpr size_t kRemarques = 135;  // M 10

size_t FieldAt(int recno, size_t offset) {
  return kHeaderSize + (recno - 1) * kRecordSize + offset;
}

struct BadTable {
  const char* name;
  // Changes the bytes of the table (two records: DUPONT with remarks, MARTIN).
  void (*damage)(std::string& table);
  const char* command;   // a command that only reads
  int status;            // its exit status
  const char* expected;  // a piece of its standard output (status 0) or error (status 1)
};

void Put(std::string& b, size_t at, const std::string& bytes) {
  b.replace(at, bytes.size(), bytes);
}
void Put32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}
void Put16(std::string& b, size_t at, uint16_t v) {
  b[at] = static_cast<char>(v);
  b[at + 1] = static_cast<char>(v >> 8);
}

const BadTable kBadTables[] = {
    {"unknown_version_byte", [](std::string& b) { b[0] = 0x00; }, "dump", 1, "Invalid DBF file."},
    {"unknown_field_type", [](std::string& b) { b[32 + 11] = 'X'; }, "dump", 1,
     "Invalid DBF file."},
    {"empty_field_name", [](std::string& b) { b[32] = 0; }, "info", 1, "Invalid DBF file."},
    {"header_cut_short", [](std::string& b) { b.resize(20); }, "dump", 1, ""},
    {"header_size_zero", [](std::string& b) { Put16(b, 8, 0); }, "dump", 1, ""},
    {"record_size_zero", [](std::string& b) { Put16(b, 10, 0); }, "info", 1, ""},
    {"header_size_past_the_end", [](std::string& b) { Put16(b, 8, 60000); }, "dump", 0, ""},
    {"record_count_lies_high", [](std::string& b) { Put32(b, 4, 1000000); }, "dump", 0,
     "\"recno\":2"},
    {"record_count_lies_low", [](std::string& b) { Put32(b, 4, 0); }, "dump", 0, "O'BRIEN"},
    {"last_record_cut_short", [](std::string& b) { b.resize(b.size() - 40); }, "dump", 0, "DUPONT"},
    {"memo_pointer_past_the_end",
     [](std::string& b) { Put(b, FieldAt(1, kRemarques), "0000099999"); }, "dump", 1,
     "Record 1, field REMARQUES: Damaged memo file"},
    {"memo_pointer_negative", [](std::string& b) { Put(b, FieldAt(1, kRemarques), "-000000005"); },
     "dump", 0, "DUPONT"},
    {"memo_pointer_not_a_number",
     [](std::string& b) { Put(b, FieldAt(1, kRemarques), "abc!!?*&^%"); }, "dump", 0, "DUPONT"},
    {"number_that_does_not_parse", [](std::string& b) { Put(b, FieldAt(1, kTaille), "1x3"); },
     "dump", 0, "DUPONT"},
    {"number_of_dots", [](std::string& b) { Put(b, FieldAt(1, kActuel), "..-.E9"); }, "dump", 0,
     "DUPONT"},
    {"date_that_does_not_parse", [](std::string& b) { Put(b, FieldAt(1, kNaissance), "2024AB01"); },
     "dump", 0, "DUPONT"},
    {"date_out_of_range", [](std::string& b) { Put(b, FieldAt(1, kNaissance), "20241345"); },
     "dump", 0, "DUPONT"},
    {"filter_that_does_not_compile", [](std::string&) {}, "list --filter (((", 1,
     "Filter does not compile"},
    {"expression_that_does_not_compile", [](std::string&) {}, "eval NOM+", 1, "too few arguments"},
    {"filter_with_quotes", [](std::string&) {}, "list --filter NOM=\"O'BRIEN\"", 0, "O'BRIEN"},
};

class BadTableTest : public DbftoolDamage, public ::testing::WithParamInterface<BadTable> {};

// A damaged table through a command that only reads: a clear error or the defined result,
// never a crash, and none of the three files changes.
TEST_P(BadTableTest, GivesAClearAnswerAndChangesNothing) {
  const BadTable& c = GetParam();
  MakeExamTable({"DUPONT", "O'BRIEN"});
  std::string bytes = Read(table_);
  ASSERT_EQ(bytes.size(), kHeaderSize + 2 * kRecordSize + 1);
  c.damage(bytes);
  Write(table_, bytes);
  const std::string memo = Read(dir_ + "/talvoren.dbt");
  const std::string index = Read(dir_ + "/talvoren.mdx");
  std::vector<std::string> args;
  std::istringstream words(c.command);
  std::string command, word;
  words >> command;
  args.push_back(table_);
  while (words >> word) args.push_back(word);
  EXPECT_EQ(Run(command, args), c.status) << out_ << err_;
  if (c.status == 0) {
    EXPECT_NE(out_.find(c.expected), std::string::npos) << out_;
  } else {
    EXPECT_NE(err_.find(c.expected), std::string::npos) << err_;
    EXPECT_EQ(std::count(err_.begin(), err_.end(), '\n'), 1) << err_;  // one line
  }
  EXPECT_EQ(Read(table_), bytes);
  EXPECT_EQ(Read(dir_ + "/talvoren.dbt"), memo);
  EXPECT_EQ(Read(dir_ + "/talvoren.mdx"), index);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadTableTest, ::testing::ValuesIn(kBadTables),
                         [](const auto& info) { return std::string(info.param.name); });

struct BadValue {
  const char* name;
  const char* assignment;
  const char* error;  // a piece of the one-line error
};

const BadValue kBadValues[] = {
    {"number_too_wide", "TAILLE=12345", "does not fit in field \"TAILLE\""},
    {"number_that_does_not_parse", "ACTUEL=abc", "'abc' is not a valid number"},
    {"date_that_does_not_parse", "NAISSANCE=32/13/2020", "'32/13/2020' is not a valid date"},
    {"field_name_with_a_quote", "NO\"M=1", "Field 'NO\"M' not found"},
    {"field_name_with_an_apostrophe", "N'OM=1", "Field 'N'OM' not found"},
};

class BadValueTest : public DbftoolDamage, public ::testing::WithParamInterface<BadValue> {};

// A value the dataset refuses: a clear error, and neither the table nor its memo file nor its
// index changes.
TEST_P(BadValueTest, IsRefusedAndNothingIsWritten) {
  MakeExamTable({"DUPONT"});
  const std::string table = Read(table_);
  const std::string memo = Read(dir_ + "/talvoren.dbt");
  const std::string index = Read(dir_ + "/talvoren.mdx");
  EXPECT_EQ(Run("append", {table_, "NOM=MARTIN", "REMARQUES=une remarque", GetParam().assignment}),
            1);
  EXPECT_NE(err_.find(GetParam().error), std::string::npos) << err_;
  EXPECT_EQ(Run("edit", {table_, "1", GetParam().assignment}), 1);
  EXPECT_NE(err_.find(GetParam().error), std::string::npos) << err_;
  EXPECT_EQ(Read(table_).substr(kHeaderSize), table.substr(kHeaderSize));
  EXPECT_EQ(Read(dir_ + "/talvoren.dbt"), memo);
  EXPECT_EQ(Read(dir_ + "/talvoren.mdx"), index);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadValueTest, ::testing::ValuesIn(kBadValues),
                         [](const auto& info) { return std::string(info.param.name); });

// Text longer than its character field is cut to the field's width (nothing is written
// beyond it); a name with quotes is stored and found as it is.
// A text longer than its field is refused (the dataset would cut it); quotes stay.
TEST_F(DbftoolDamage, LongTextIsRefusedAndQuotesStay) {
  MakeExamTable({});
  EXPECT_EQ(Run("append", {table_, "NOM=" + std::string(40, 'A'), "PRENOM=Jo"}), 1);
  EXPECT_NE(err_.find("Field NOM"), std::string::npos) << err_;
  ASSERT_EQ(Run("append", {table_, "NOM=" + std::string(30, 'A'), "PRENOM=\"Jo\" l'ami"}), 0)
      << err_;
  ASSERT_EQ(Run("dump", {table_}), 0) << err_;
  EXPECT_NE(out_.find("\"NOM\":\"" + std::string(30, 'A') + "\",\"PRENOM\":\"\\\"Jo\\\" l'ami\""),
            std::string::npos)
      << out_;
  EXPECT_EQ(Run("check", {table_}), 0) << out_;
}

}  // namespace
