// Writes the seed corpora of the fuzz targets, made by our own engine and dbftool:
//
//   make_seeds DIR    DIR/table, DIR/memo, DIR/index and DIR/expr, one file per seed
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "dbf/memo/dbase_memo_file.h"
#include "fuzz_support.h"

namespace {

namespace fs = std::filesystem;

// The target directory must exist already, since opening a stream for writing makes none.
void Copy(const std::string& from, const fs::path& to) {
  fuzz::WriteFile(to.string(), fuzz::ReadFile(from));
}

// A memo file of the given form and block size holding a few memos.
std::string MemoSeed(const std::string& path, dbf::TableFormat format, int32_t blockSize) {
  {
    dbf::TDbaseMemoFile memo(path, format, blockSize);
    memo.SetMode(dbf::amExclusiveCreate);
    memo.OpenMemoFile();
    // After the eight-byte head of a dBase IV memo, 504 characters fill a 512-byte block exactly
    // and 505 need a second one; 1100 need three.
    for (size_t length : {1u, 7u, 504u, 505u, 1100u}) {
      // Block 0 asks for a new memo, so it is set again for each length; passing the last number
      // would rewrite that memo.
      int32_t block = 0;
      memo.SaveMemo(block, 0, std::string(length, static_cast<char>('a' + length % 26)));
    }
    memo.CloseMemoFile();
  }
  // The memo object is closed and gone by now, so the bytes read are those of the finished file.
  return fuzz::ReadFile(path);
}

void TableSeeds(const fs::path& out, const std::string& work) {
  const std::string exam = work + "/exam";
  // Six rows give one deleted record, number 5, and four rows with remarks.
  fuzz::MakeExamTable(exam, 6, false);
  Copy(exam + "/talvoren.dbf", out / "exam.dbf");
  struct Made {
    const char* name;
    std::vector<std::string> create;
    std::vector<std::string> row;
  };
  const std::vector<Made> tables = {
      {"types.dbf",
       {"--ldid", "87", "C:C:12", "N:N:8:2", "F:F:10:3", "D:D", "L:L", "I:N:4"},
       {"C=abc", "N=12.5", "F=-3.25", "D=01/02/2003", "L=T", "I=42"}},
      {"level3.dbf", {"--level", "3", "NOM:C:10", "TAILLE:N:3"}, {"NOM=ZOLA", "TAILLE=180"}},
      {"lockfield.dbf", {"NOM:C:10", "_DBASELOCK:C:18"}, {"NOM=DURAND"}},
      {"wide.dbf", {"TEXTE:C:300", "M:M"}, {"TEXTE=long", "M=une remarque"}},
  };
  for (const auto& t : tables) {
    const std::string path = work + "/" + t.name;
    std::vector<std::string> args = {"create", path};
    args.insert(args.end(), t.create.begin(), t.create.end());
    // A layout that dbftool refuses gives no seed, and the others are still made.
    if (fuzz::RunTool(args) != 0) continue;
    std::vector<std::string> row = {"append", path};
    row.insert(row.end(), t.row.begin(), t.row.end());
    fuzz::RunTool(row);
    fuzz::RunTool(row);
    // Only the .dbf is taken; the memo file that goes with wide.dbf stays in the work directory.
    Copy(path, out / t.name);
  }
}

void MemoSeeds(const fs::path& out, const std::string& work) {
  fuzz::WriteFile((out / "dbase4-512.dbt").string(),
                  MemoSeed(work + "/m1.dbt", dbf::tfDBase4, 512));
  // With 64-byte blocks the 504-character memo takes eight blocks instead of one.
  fuzz::WriteFile((out / "dbase4-64.dbt").string(), MemoSeed(work + "/m2.dbt", dbf::tfDBase4, 64));
  fuzz::WriteFile((out / "dbase3.dbt").string(), MemoSeed(work + "/m3.dbt", dbf::tfDBase3, 512));
}

// Both files index the same 40 rows; they differ in their tags, one against four.
void IndexSeeds(const fs::path& out, const std::string& work) {
  fuzz::MakeExamTable(work + "/one", 40, false);
  Copy(work + "/one/talvoren.mdx", out / "nom.mdx");
  fuzz::MakeExamTable(work + "/four", 40, true);
  Copy(work + "/four/talvoren.mdx", out / "four-tags.mdx");
}

void ExpressionSeeds(const fs::path& out) {
  const std::vector<std::string> texts = {
      "NOM",
      "UPPER(NOM)+PRENOM",
      "DTOS(NAISSANCE)",
      "TAILLE > 170 .AND. NOM = 'DU'",
      "STR(ACTUEL,6,2)",
      "SUBSTR(NOM,2,3)",
      "IIF(TAILLE>170,'grand','petit')",
      "LOWER(PRENOM) <> \"jean\" .OR. .NOT. (ACTUEL < 60.5)",
      "TAILLE * 2 - ACTUEL / 3",
      "NOM + DTOS(EXAMEN) + STR(TAILLE,3)",
      "NAISSANCE",
      "'a''b'",
  };
  // The twelve texts become e0.txt to e11.txt, written without a line end.
  for (size_t i = 0; i < texts.size(); ++i) {
    fuzz::WriteFile((out / ("e" + std::to_string(i) + ".txt")).string(), texts[i]);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds DIR\n");
    return 2;
  }
  const fs::path out(argv[1]);
  const std::string work = fuzz::ScratchDir() + "/seeds";
  for (const char* d : {"table", "memo", "index", "expr"}) fs::create_directories(out / d);
  // TableSeeds goes first: nothing here makes the work directory itself, and its exam table is
  // installed beneath it before MemoSeeds writes there.
  TableSeeds(out / "table", work);
  MemoSeeds(out / "memo", work);
  IndexSeeds(out / "index", work);
  ExpressionSeeds(out / "expr");
  // The exit handler of ScratchDir runs after this and finds nothing left, which remove_all does
  // not count as an error.
  fs::remove_all(fuzz::ScratchDir());
  return 0;
}
