// The benchmark's rows: names drawn with a fixed seed, and the exam tables they fill.
#pragma once

#include <cstdint>
#include <string>

namespace dbf {
class TDataSet;
class TField;
}  // namespace dbf

namespace bench {

constexpr int kFamilyNames = 2000;
constexpr int kFirstNames = 300;

// One exam row, as the main window's fields take it (text, French locale).
struct ExamRow {
  std::string nom;
  std::string prenom;
  std::string naissance;  // dd/mm/yyyy
  std::string examen;
  std::string taille;
  std::string actuel;
  std::string figures[6];  // IDEAL, MINIMAL, MAXIMAL, DIFFERENCE, POURCENT, RAPPORT
  std::string remarques;   // every tenth row, else empty
};

// The thread's processor time, in seconds (user and system). Timed parts are measured in it,
// so that other programs on a busy machine do not count.
double CpuSeconds();
// Elapsed time, in seconds, from a steady clock: what the timed part costs with its waits on
// the disk (the syncs) and on other programs.
double WallClockSeconds();

// One timed part measured both ways: Start, then Stop adds the part's times to the sums.
class Stopwatch {
 public:
  void Start() {
    cpu_ = CpuSeconds();
    wall_ = WallClockSeconds();
  }
  void Stop(double* cpu_sum, double* wall_sum) const {
    *cpu_sum += CpuSeconds() - cpu_;
    *wall_sum += WallClockSeconds() - wall_;
  }

 private:
  double cpu_ = 0, wall_ = 0;
};

// Family name `i` (0 .. kFamilyNames-1) and first name `i` (0 .. kFirstNames-1): distinct.
std::string FamilyName(int i);
std::string FirstName(int i);

// Row `index` of every table the benchmark makes (the same for a given index, whatever N).
ExamRow RowAt(int64_t index);

// What a user types in the main window's search for `nom`: its first four letters in lower
// case.
std::string SearchPrefix(const std::string& nom);

// A number drawn from `index` and `salt` with the fixed seed, in [0, bound).
uint64_t Draw(uint64_t index, uint64_t salt, uint64_t bound);

// The exam fields of an open dataset, found once; Put writes one row into the row being
// inserted, as the main window's fields do.
class ExamFields {
 public:
  explicit ExamFields(dbf::TDataSet& ds);
  void Put(const ExamRow& row);

 private:
  dbf::TField* fields_[13];
};

// Makes the empty exam table `path` (.dbf and its .dbt, no index file).
void MakeEmptyExamTable(const std::string& path);

// Makes `path` with `rows` rows (exclusive appends) and, when `with_index`, the production
// index with the tag NOM.
void MakeFilledExamTable(const std::string& path, int64_t rows, bool with_index);

// Removes the table `path` and its memo and index files.
void RemoveTable(const std::string& path);

// The companions of a table file.
std::string MemoPath(const std::string& path);
std::string IndexPath(const std::string& path);

}  // namespace bench
