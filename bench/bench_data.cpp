// The benchmark's rows and tables, made through the engine itself.
#include "bench/bench_data.h"

#include <time.h>

#include <cstdio>
#include <filesystem>

#include "dbf/dataset/dbf_dataset.h"
#include "dbf/index/index_def.h"
#include "dbf/memo/dbase_memo_file.h"
#include "dbf/record/field_def.h"
#include "dbf/table/dbf_file.h"

namespace bench {
namespace {

// Generates repeatable exam rows and writes them through the dataset engine into table files, with
// or without an index. Draw hashes the row index, a salt and this seed instead of advancing a
// generator, so RowAt can make a row without the ones before it and without shared state.
// MakeFilledExamTable creates the empty files, appends the rows through ExamFields, then opens the
// table again for the index. A change to the seed or the name parts changes the data being
// measured.
constexpr uint64_t kSeed = 0x7A1F0E2026ULL;

// Family names: a first part and an ending (50 x 40 = 2000 distinct names).
constexpr const char* kFamilyHeads[50] = {
    "MAR", "DU",  "BER", "LE",  "RO",  "MO",  "PE",  "LAM", "FON", "GI",  "BO",  "CHA", "DE",
    "FAU", "GAR", "HU",  "JO",  "LA",  "MI",  "NO",  "PA",  "RI",  "SA",  "TAR", "VI",  "BA",
    "CO",  "DA",  "FE",  "GO",  "HE",  "LI",  "MA",  "NI",  "PI",  "RA",  "SI",  "TO",  "VA",
    "BRU", "CLE", "DRO", "FLO", "GRE", "PLA", "TRE", "BLA", "CRO", "GLA", "PRA"};
constexpr const char* kFamilyTails[40] = {
    "TIN",  "RAND",  "NARD",  "ROY",   "BERT",  "REAU",  "TIT", "BERTI", "TAINE", "RAUD",
    "NNET", "RLES",  "NIS",   "RE",    "NIER",  "GUET",  "LY",  "COSTE", "CHEL",  "EL",
    "SCAL", "VIERE", "LOMON", "DIEU",  "CENT",  "RBIER", "LIN", "VID",   "RRAND", "DARD",
    "NRY",  "ONEL",  "THIEU", "COLAS", "NCHON", "YMOND", "MON", "MASSE", "LLET",  "NO"};
// First names: a first part and an ending (20 x 15 = 300 distinct names), some accented
// (the program's code page, 1252).
constexpr const char* kFirstHeads[20] = {"Ma", "Lu", "Pa", "Je", "Cl", "Ro", "Lo",
                                         "Ni", "Ha", "Em", "Ju", "Ca", "Fr", "Ge",
                                         "Ir", "Vi", "Al", "Be", "Da", "Th"};
// A hex escape takes in every hex digit that follows it, so a letter from a to f right after one
// would need the literal split in two.
constexpr const char* kFirstTails[15] = {"rie",  "c",     "ul",        "an",      "aire",
                                         "bert", "uis",   "cole",      "l\xE8ne", "ma",
                                         "lie",  "mille", "an\xE7ois", "rard",    "\xE9o"};

// The SplitMix64 step: neighbouring inputs give unrelated results, and distinct inputs stay
// distinct. It relies on unsigned wraparound.
uint64_t Mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

// Integer arithmetic avoids rounding, and the padding keeps the zero in the decimals: 7305 gives
// "73,05".
std::string Fixed2(uint64_t hundredths) {
  char text[32];
  std::snprintf(text, sizeof text, "%llu,%02llu", static_cast<unsigned long long>(hundredths / 100),
                static_cast<unsigned long long>(hundredths % 100));
  return text;
}

// `value` with `decimals` decimals and the French separator.
std::string Decimal(double value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  // A locale that already prints a comma leaves nothing to replace here.
  for (char* c = text; *c; ++c) {
    if (*c == '.') *c = ',';
  }
  return text;
}

// Takes the year first but prints the day first: (2012, 3, 7) gives "07/03/2012". The values are
// not checked against the calendar.
std::string Date(uint64_t year, uint64_t month, uint64_t day) {
  char text[16];
  std::snprintf(text, sizeof text, "%02llu/%02llu/%04llu", static_cast<unsigned long long>(day),
                static_cast<unsigned long long>(month), static_cast<unsigned long long>(year));
  return text;
}

}  // namespace

double CpuSeconds() {
  struct timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double WallClockSeconds() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Salts must stay below 16 so that no two pairs of index and salt meet: index 2 with salt 3 gives
// 35. `bound` must not be zero.
uint64_t Draw(uint64_t index, uint64_t salt, uint64_t bound) {
  return Mix(kSeed ^ Mix(index * 16 + salt)) % bound;
}

std::string SearchPrefix(const std::string& nom) {
  std::string prefix = nom.substr(0, 4);
  for (char& c : prefix) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return prefix;
}

// The quotient picks the first part and the remainder the ending: 41 gives "DU" and "RAND", so
// "DURAND". An index outside the range would read past the arrays.
std::string FamilyName(int i) { return std::string(kFamilyHeads[i / 40]) + kFamilyTails[i % 40]; }

std::string FirstName(int i) { return std::string(kFirstHeads[i / 15]) + kFirstTails[i % 15]; }

// Each draw has its own salt, from 1 to 10, so the fields vary independently. A new field needs an
// unused salt to leave the existing values unchanged.
ExamRow RowAt(int64_t index) {
  const uint64_t i = static_cast<uint64_t>(index);
  ExamRow row;
  row.nom = FamilyName(static_cast<int>(Draw(i, 1, kFamilyNames)));
  row.prenom = FirstName(static_cast<int>(Draw(i, 2, kFirstNames)));
  // Births end in 2009 and exams start in 2010, so an exam never precedes the birth. Days stop at
  // 28 to be valid in every month.
  row.naissance = Date(1930 + Draw(i, 3, 80), 1 + Draw(i, 4, 12), 1 + Draw(i, 5, 28));
  row.examen = Date(2010 + Draw(i, 6, 16), 1 + Draw(i, 7, 12), 1 + Draw(i, 8, 28));
  const uint64_t height = 140 + Draw(i, 9, 60);
  const uint64_t weight = 4000 + Draw(i, 10, 8000);
  row.taille = std::to_string(height);
  row.actuel = Fixed2(weight);
  const double h = static_cast<double>(height) / 100.0;
  const double actual = static_cast<double>(weight) / 100.0;
  // Height 180 and weight 8000 give h = 1.8 and actual = 80, hence ideal 70,47, bounds 59,94 and
  // 81,00, difference 9,53, percentage 11,91 (of the actual weight, not the ideal) and ratio
  // 1,1352. Neither divisor can be zero, as the weight starts at 40.
  const double ideal = 21.75 * h * h;
  row.figures[0] = Decimal(ideal, 2);
  row.figures[1] = Decimal(18.5 * h * h, 2);
  row.figures[2] = Decimal(25.0 * h * h, 2);
  row.figures[3] = Decimal(actual - ideal, 2);
  row.figures[4] = Decimal((actual - ideal) * 100.0 / actual, 2);
  row.figures[5] = Decimal(actual / ideal, 4);
  if (index % 10 == 9) {
    row.remarques = "Suivi mensuel de l'examen " + std::to_string(index) + ", bonne forme.";
  }
  return row;
}

// Replaces the last four characters, so the path must end in a dot and three letters.
std::string MemoPath(const std::string& path) { return path.substr(0, path.size() - 4) + ".dbt"; }
std::string IndexPath(const std::string& path) { return path.substr(0, path.size() - 4) + ".mdx"; }

ExamFields::ExamFields(dbf::TDataSet& ds) {
  static constexpr const char* kNames[13] = {
      "NOM",     "PRENOM",  "NAISSANCE",  "EXAMEN",   "TAILLE",  "ACTUEL",   "IDEAL",
      "MINIMAL", "MAXIMAL", "DIFFERENCE", "POURCENT", "RAPPORT", "REMARQUES"};
  // This order is the one Put relies on for its indexes. The pointers belong to the dataset, which
  // must outlive this object.
  for (int i = 0; i < 13; ++i) fields_[i] = ds.FieldByName(kNames[i]);
}

void ExamFields::Put(const ExamRow& row) {
  fields_[0]->SetText(row.nom);
  fields_[1]->SetText(row.prenom);
  fields_[2]->SetText(row.naissance);
  fields_[3]->SetText(row.examen);
  fields_[4]->SetText(row.taille);
  fields_[5]->SetText(row.actuel);
  for (int i = 0; i < 6; ++i) fields_[6 + i]->SetText(row.figures[i]);
  // An empty text leaves the memo field untouched, which suits a freshly inserted row; on an
  // edited row the old remarks would remain.
  if (!row.remarques.empty()) fields_[12]->SetText(row.remarques);
}

void MakeEmptyExamTable(const std::string& path) {
  struct FieldShape {
    const char* name;
    char type;
    int width;
    int decimals;
  };
  // Numeric widths count the decimal separator: the largest weight, 119,99, fills all six places
  // of ACTUEL.
  static constexpr FieldShape kFields[] = {
      {"NOM", 'C', 30, 0},       {"PRENOM", 'C', 30, 0},   {"NAISSANCE", 'D', 8, 0},
      {"EXAMEN", 'D', 8, 0},     {"TAILLE", 'N', 3, 0},    {"ACTUEL", 'N', 6, 2},
      {"IDEAL", 'N', 7, 2},      {"MINIMAL", 'N', 7, 2},   {"MAXIMAL", 'N', 7, 2},
      {"DIFFERENCE", 'N', 8, 2}, {"POURCENT", 'N', 10, 2}, {"RAPPORT", 'N', 10, 4},
      {"REMARQUES", 'M', 10, 0},
  };
  // Nothing below writes an index file, so one left by an earlier run would otherwise stay beside
  // the new table.
  RemoveTable(path);
  dbf::TDbfFieldDefs defs;
  for (const FieldShape& shape : kFields) {
    dbf::TDbfFieldDef& def = defs.AddFieldDef();
    def.SetFieldName(shape.name);
    def.SetSize(shape.width);
    def.SetPrecision(shape.decimals);
    def.SetNativeFieldType(shape.type);
  }
  dbf::TDbfFile file(path);
  file.SetMode(dbf::amExclusiveCreate);
  file.SetAutoCreate(true);
  file.SetLanguageDriverForCreate(0x0E);
  file.OpenTable();
  file.CreateTable(defs, 512);
  file.CloseTable();
  dbf::TDbaseMemoFile memo(MemoPath(path), dbf::tfDBase4, 512);
  memo.SetMode(dbf::amExclusiveCreate);
  memo.SetAutoCreate(true);
  memo.OpenMemoFile();
  memo.CloseMemoFile();
}

void MakeFilledExamTable(const std::string& path, int64_t rows, bool with_index) {
  MakeEmptyExamTable(path);
  {
    // The inner scope destroys this dataset, and with it the exclusive hold on the table, before
    // the index step opens the same file.
    dbf::TDbfDataset ds;
    ds.SetTableName(path);
    ds.Exclusive = true;
    ds.SyncOnPost = false;  // a fixture: synced once when it closes, not once per row
    ds.Open();
    ExamFields fields(ds);
    for (int64_t i = 0; i < rows; ++i) {
      ds.Insert();
      fields.Put(RowAt(i));
      ds.Post();
    }
    ds.Close();
  }
  if (with_index) {
    // The tag is defined only after the rows are in, so the inserts above run without an index to
    // maintain.
    dbf::TDbfDataset ds;
    ds.SetTableName(path);
    ds.Exclusive = true;
    ds.AddIndexDef("NOM", "NOM", dbf::ixExpression);
    ds.SetIndexName("NOM");
    ds.Open();
    ds.Close();
  }
}

void RemoveTable(const std::string& path) {
  // With an error code, remove does not throw, so a file that is absent or cannot be deleted does
  // not keep the others from being tried.
  std::error_code ec;
  std::filesystem::remove(path, ec);
  std::filesystem::remove(MemoPath(path), ec);
  std::filesystem::remove(IndexPath(path), ec);
}

}  // namespace bench
