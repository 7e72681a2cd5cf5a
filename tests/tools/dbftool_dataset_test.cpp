// dbftool append, import, edit, delete and list: the table seen through the dataset.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

class DbftoolDataset : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/dbftool-dataset-XXXXXX";
    dir_ = mkdtemp(pattern);
    ASSERT_EQ(Tool({"install-data", dir_}), 0) << err_;
    table_ = dir_ + "/talvoren.dbf";
    // The memo file of the delivered table, empty (made here when the installer leaves it).
    if (!std::ifstream(dir_ + "/talvoren.dbt")) {
      std::string header(512, '\0');
      header[0] = 1;   // next free block
      header[20] = 0;  // block size 512 (little-endian at offset 20)
      header[21] = 2;
      std::ofstream(dir_ + "/talvoren.dbt", std::ios::binary) << header;
    }
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  int Tool(const std::vector<std::string>& args) {
    std::string command = std::string("'") + DBFTOOL_PATH + "'";
    for (const std::string& arg : args) {
      std::string quoted;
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
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::istringstream in(out_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  bool Contains(const std::string& part) const { return out_.find(part) != std::string::npos; }

  std::string dir_, table_, out_, err_;
};

TEST_F(DbftoolDataset, AppendAndListRoundTripAccentsRemarksNumbersAndDates) {
  ASSERT_EQ(Tool({"append", table_, "NOM=LEF\xC3\x88VRE", "PRENOM=H\xC3\xA9lo\xC3\xAFse",
                  "NAISSANCE=29/02/2004", "TAILLE=172", "ACTUEL=72.5",
                  "REMARQUES=Tr\xC3\xA8s bien"}),
            0)
      << err_;
  ASSERT_EQ(Tool({"append", table_, "NOM=DURAND", "ACTUEL=80,25"}), 0) << err_;
  ASSERT_EQ(Tool({"list", table_}), 0) << err_;
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 2u) << out_;
  EXPECT_NE(lines[0].find("{\"recno\":1,\"deleted\":false,\"values\":{\"NOM\":\"LEF\xC3\x88VRE\""),
            std::string::npos)
      << lines[0];
  EXPECT_NE(lines[0].find("\"PRENOM\":\"H\xC3\xA9lo\xC3\xAFse\""), std::string::npos);
  EXPECT_NE(lines[0].find("\"NAISSANCE\":\"2004-02-29\""), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("\"TAILLE\":172"), std::string::npos);
  EXPECT_NE(lines[0].find("\"ACTUEL\":72.5"), std::string::npos);
  EXPECT_NE(lines[0].find("\"REMARQUES\":\"Tr\xC3\xA8s bien\""), std::string::npos);
  EXPECT_NE(lines[1].find("\"ACTUEL\":80.25"), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find("\"REMARQUES\":null"), std::string::npos) << lines[1];
}

TEST_F(DbftoolDataset, AppendRefusesBadValuesAndUnknownFields) {
  EXPECT_EQ(Tool({"append", table_, "TAILLE=abc"}), 1);
  EXPECT_EQ(err_, "'abc' n'est pas une valeur enti\xC3\xA8re correcte\n");
  EXPECT_EQ(Tool({"append", table_, "AGE=3"}), 1);
  EXPECT_EQ(err_, "Champ 'AGE' non trouv\xC3\xA9\n");
  EXPECT_EQ(Tool({"append", table_, "NOM"}), 2);
  ASSERT_EQ(Tool({"list", table_}), 0);
  EXPECT_TRUE(out_.empty()) << out_;
}

TEST_F(DbftoolDataset, EditAndDeleteByRecordNumber) {
  ASSERT_EQ(Tool({"append", table_, "NOM=A"}), 0) << err_;
  ASSERT_EQ(Tool({"append", table_, "NOM=B"}), 0) << err_;
  ASSERT_EQ(Tool({"edit", table_, "2", "NOM=BB", "TAILLE=180"}), 0) << err_;
  ASSERT_EQ(Tool({"delete", table_, "1"}), 0) << err_;
  ASSERT_EQ(Tool({"list", table_}), 0) << err_;
  ASSERT_EQ(Lines().size(), 1u) << out_;
  EXPECT_TRUE(Contains("{\"recno\":2,\"deleted\":false,\"values\":{\"NOM\":\"BB\""));
  EXPECT_TRUE(Contains("\"TAILLE\":180"));
  EXPECT_EQ(Tool({"edit", table_, "1", "NOM=X"}), 1);
  EXPECT_EQ(err_, "Record 1 not found.\n");
  EXPECT_EQ(Tool({"delete", table_, "9"}), 1);
  EXPECT_EQ(Tool({"delete", table_, "zero"}), 2);
}

TEST_F(DbftoolDataset, ImportAppendsEveryRowAndStopsAtTheFirstBadOne) {
  {
    std::ofstream csv(dir_ + "/rows.csv", std::ios::binary);
    csv << "NOM,PRENOM,TAILLE,REMARQUES\r\n"
        << "MARTIN,Luc,170,\"une remarque, avec virgule\"\r\n"
        << "\"DU\"\"PONT\",Marie,165,\"sur\r\ndeux lignes\"\r\n"
        << "BAD,Row,xyz,\r\n"
        << "NEVER,Seen,160,\r\n";
  }
  EXPECT_EQ(Tool({"import", table_, dir_ + "/rows.csv"}), 1);
  EXPECT_EQ(err_, "line 5: 'xyz' n'est pas une valeur enti\xC3\xA8re correcte\n");
  ASSERT_EQ(Tool({"list", table_}), 0) << err_;
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 2u) << out_;
  EXPECT_NE(lines[0].find("\"REMARQUES\":\"une remarque, avec virgule\""), std::string::npos);
  EXPECT_NE(lines[1].find("\"NOM\":\"DU\\\"PONT\""), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find("\"REMARQUES\":\"sur\\r\\ndeux lignes\""), std::string::npos);
}

TEST_F(DbftoolDataset, ListWithFilterAndLocate) {
  ASSERT_EQ(Tool({"append", table_, "NOM=MARTIN", "PRENOM=Paul"}), 0);
  ASSERT_EQ(Tool({"append", table_, "NOM=DURAND", "PRENOM=Paul"}), 0);
  ASSERT_EQ(Tool({"append", table_, "NOM=DURAND", "PRENOM=paul"}), 0);
  ASSERT_EQ(Tool({"list", table_, "--filter", "NOM = 'DURAND' AND PRENOM = 'Paul'"}), 0) << err_;
  ASSERT_EQ(Lines().size(), 1u) << out_;
  EXPECT_TRUE(Contains("\"recno\":2"));
  ASSERT_EQ(Tool({"list", table_, "--locate", "NOM=du", "--partial", "--ignore-case"}), 0)
      << err_;
  ASSERT_EQ(Lines().size(), 1u);
  EXPECT_TRUE(Contains("\"recno\":2"));
  EXPECT_EQ(Tool({"list", table_, "--locate", "NOM=du", "--partial"}), 1);
  EXPECT_EQ(Tool({"list", table_, "--partial"}), 2);
}

}  // namespace
