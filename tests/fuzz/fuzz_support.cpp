// The fuzz targets' shared pieces: scratch files, dbftool in-process, the exam table.
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fuzz {

const std::string& ScratchDir() {
  // Never destroyed, so that the clean-up at exit can still name it.
  static const std::string* dir = new std::string([] {
    std::filesystem::path base = std::filesystem::exists("/dev/shm")
                                     ? std::filesystem::path("/dev/shm")
                                     : std::filesystem::temp_directory_path();
    // The process id keeps fuzz processes running side by side out of each other's files; a
    // directory left under the same id by an earlier process is removed first.
    std::filesystem::path d = base / ("talvoren-fuzz-" + std::to_string(getpid()));
    std::filesystem::remove_all(d);
    std::filesystem::create_directories(d);
    std::atexit([] {
      std::error_code ec;
      // The error_code form does not throw when the removal fails; an exception leaving an exit
      // handler would end the process in std::terminate.
      std::filesystem::remove_all(ScratchDir(), ec);
    });
    return d.string();
  }());
  return *dir;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  // Truncating matters because the targets write inputs of changing size to one path: a shorter
  // one must not keep the tail of the last.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) throw std::runtime_error("cannot write " + path);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  WriteFile(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int RunTool(const std::vector<std::string>& args) {
  std::vector<std::string> copy;
  copy.push_back("dbftool");
  copy.insert(copy.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers are taken only once copy is full, since a growing vector moves its strings and
  // would leave them dangling. The closing null is left out of the count, as for a real main.
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int status = DbftoolMain(static_cast<int>(copy.size()), argv.data());
  std::fflush(stdout);
  return status;
}

namespace {

const char* const kNames[] = {"DUPONT", "MARTIN", "LEFÈVRE", "DUPONT",   "O'BRIEN", "ÉTIENNE",
                              "ZOLA",   "AUBRY",  "MARTIN",  "BÉRANGER", "CÔTÉ",    "DURAND"};
const char* const kFirstNames[] = {"Jean", "Marie", "Zoé", "Paul", "Anne", "Luc", "Éloïse"};

void Check(int status, const char* what) {
  if (status != 0) throw std::runtime_error(std::string("making the exam table: ") + what);
}

}  // namespace

void MakeExamTable(const std::string& dir, int rows, bool moreTags) {
  std::filesystem::remove_all(dir);
  Check(RunTool({"install-data", dir}), "install-data");
  const std::string table = dir + "/talvoren.dbf";
  for (int i = 0; i < rows; ++i) {
    // Days run from 10 to 27: two digits, and valid in every month.
    const std::string day = std::to_string(10 + i % 18);
    // Row i = 13 gets NOM=MARTIN13, NAISSANCE=23/05/1963, TAILLE=191 and ACTUEL=63.5. The first
    // twelve names carry no number, so DUPONT comes at i = 0 and again at 3. The birth year keeps
    // four digits while rows is at most 50.
    std::vector<std::string> args = {
        "append",
        table,
        std::string("NOM=") + kNames[i % 12] + (i >= 12 ? std::to_string(i) : ""),
        std::string("PRENOM=") + kFirstNames[i % 7] + std::to_string(i),
        "NAISSANCE=" + day + "/0" + std::to_string(1 + i % 9) + "/19" + std::to_string(50 + i),
        "EXAMEN=" + day + "/11/2024",
        "TAILLE=" + std::to_string(150 + (i * 7) % 50),
        "ACTUEL=" + std::to_string(50 + i % 40) + ".5"};
    // Every third row gets no remarks; the others have 1 to 700 characters, such as 98 times 'b'
    // for i = 1 and 680 times 'h' for i = 7.
    if (i % 3 != 2) {
      args.push_back("REMARQUES=" + std::string(static_cast<size_t>(1 + (i * 97) % 700),
                                                static_cast<char>('a' + i % 26)));
    }
    Check(RunTool(args), "append");
    // Record numbers count from 1, so i = 4 deletes record 5.
    if (i % 5 == 4) Check(RunTool({"delete", table, std::to_string(i + 1)}), "delete");
  }
  Check(RunTool({"index", table, "NOM", "NOM"}), "index NOM");
  if (moreTags) {
    Check(RunTool({"index", table, "TAILLE", "TAILLE", "--descending"}), "index TAILLE");
    Check(RunTool({"index", table, "PRENOM", "UPPER(PRENOM)", "--unique"}), "index PRENOM");
    Check(RunTool({"index", table, "NAISS", "DTOS(NAISSANCE)"}), "index NAISS");
  }
}

}  // namespace fuzz
