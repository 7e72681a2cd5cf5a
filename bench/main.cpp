// talvoren_bench: the workloads through the engine and through the design floor, measured
// in interleaved pairs in the same run, printed as one table; then dbftool's bulk commands.
//
//   talvoren_bench            N = 10,000 and 100,000 (W1: 1,000 appends to a table of N rows);
//                             W2, W3, W5, W7 also at 1,000,000;
//                             import, reindex and check at 1,000,000 rows
//   talvoren_bench --quick    N = 10,000 only (bulk commands at 10,000 rows)
//   talvoren_bench --smoke    tiny N, one pair: checks that everything still runs
//   --no-bulk                 leaves the dbftool commands out
//
// Times are processor time of the measuring thread, and beside them elapsed time (with the
// waits for the disk); each row gives the medians of its pairs (engine run, floor run, one
// after the other) and the median of the pairs' ratios. Calls per operation: the engine's
// from its stream counts, the floor's from its own.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "bench/design_floor.h"
#include "bench/engine_workloads.h"
#include "dbf/dataset/dbf_dataset.h"
#include "dbf/index/index_def.h"

using namespace bench;
namespace fs = std::filesystem;

namespace {

// Set first thing in main; the peak-memory child is started from it.
std::string self_path;

// --smoke lowers kLocates, kOpens and kAppends, which is why these three are not constexpr.
int64_t kLocates = 10000;  // fewer in the smoke run
int64_t kOpens = 200;
// W1 appends this many rows to the table of N rows (each posted row is synced: a few
// thousand appends measure it, a whole table of them would take minutes).
int64_t kAppends = 1000;
// Caps W5: a table of 100,000 rows is walked whole, one of 1,000,000 rows for its first 200,000.
constexpr int64_t kWalkAtMost = 200000;

// `dir` must end in a slash. CopyTable relies on the same base name.
std::string TablePath(const std::string& dir) { return dir + "talvoren.dbf"; }

void CopyTable(const std::string& from_dir, const std::string& to_dir) {
  fs::create_directories(to_dir);
  // Copying does not delete a file the source lacks. An .mdx left by an earlier run has to go
  // before W4 starts from a plain table, or the tag would already be there.
  RemoveTable(TablePath(to_dir));
  for (const char* ext : {".dbf", ".dbt", ".mdx"}) {
    const fs::path from = fs::path(from_dir) / (std::string("talvoren") + ext);
    // A plain fixture has no .mdx, so a missing file is passed over.
    if (fs::exists(from)) {
      fs::copy_file(from, fs::path(to_dir) / from.filename(), fs::copy_options::overwrite_existing);
    }
  }
}

// Opening a table that has an index definition but no index file builds the tag, the same step
// EngineCreateTag measures.
void CreateTag(const std::string& dir) {
  dbf::TDbfDataset ds;
  ds.SetTableName(TablePath(dir));
  ds.Exclusive = true;
  ds.AddIndexDef("NOM", "NOM", dbf::ixExpression);
  ds.Open();
  ds.Close();
}

// Fixtures of one size: plain/ without index file, indexed/ with the tag NOM.
struct Fixtures {
  // Directories, each with its closing slash.
  std::string plain, indexed;
};

Fixtures MakeFixtures(const std::string& root, int64_t n) {
  Fixtures f{root + "plain-" + std::to_string(n) + "/",
             root + "indexed-" + std::to_string(n) + "/"};
  fs::create_directories(f.plain);
  MakeFilledExamTable(TablePath(f.plain), n, false);
  // The indexed table is a copy of the plain one, so both hold the same rows and differ by the tag
  // alone.
  CopyTable(f.plain, f.indexed);
  CreateTag(f.indexed);
  return f;
}

// The empty table with the tag NOM (the import's target).
std::string MakeEmptyIndexed(const std::string& root) {
  const std::string dir = root + "empty/";
  fs::create_directories(dir);
  MakeEmptyExamTable(TablePath(dir));
  CreateTag(dir);
  return dir;
}

// One line of the result table: the workload's name, the rows in its table before the run, and the
// mode (false is exclusive).
struct Job {
  std::string w;
  int64_t n = 0;
  bool shared = true;
};

// These workloads change the table and get a fresh copy for each run; the others work on the
// fixture itself. A new workload that writes must be added here, or it would change the table
// under the jobs after it.
bool Writes(const std::string& w) { return w == "W1" || w == "W4"; }

// Engine and floor both take their row count from here, so they walk equally far.
int64_t Walk(int64_t n) { return std::min(n, kWalkAtMost); }

// One engine run of `s` on the table of `dir` (a copy for the writing workloads).
Measured RunEngine(const Job& s, const std::string& dir) {
  const std::string path = TablePath(dir);
  // W3, W4, W6 and W7 take no mode: s.shared has no effect on them. A name not tested here runs as
  // W7.
  if (s.w == "W1") return EngineAppend(path, s.n, kAppends, s.shared);
  if (s.w == "W2") return EngineLocate(path, s.n, kLocates, s.shared);
  if (s.w == "W3") return EngineFilterWalk(path, s.n);
  if (s.w == "W4") return EngineCreateTag(path, s.n);
  if (s.w == "W5") return EngineIndexWalk(path, s.n, Walk(s.n), s.shared);
  if (s.w == "W6") return EngineOpen(path, kOpens);
  return EngineSearch(path, s.n, kLocates);
}

FloorMeasured RunFloor(const Job& s, const std::string& dir, const FloorLayout& tag,
                       int64_t engine_ops) {
  // The cases must match those of RunEngine, or a ratio would compare different work. W4 starts
  // without an index file, so its layout comes from `tag`, read from the indexed fixture.
  const std::string path = TablePath(dir);
  if (s.w == "W1") return FloorAppend(path, s.n, kAppends, s.shared);
  if (s.w == "W2") return FloorLocate(path, s.n, kLocates, s.shared, false);
  if (s.w == "W3") return FloorFilterWalk(path, s.n);
  if (s.w == "W4") return FloorRebuild(path, tag, s.n);
  if (s.w == "W5") return FloorIndexWalk(path, s.n, Walk(s.n), s.shared);
  if (s.w == "W6") return FloorOpen(path, kOpens);
  // The engine's search may stop early at its time budget, so the floor makes as many searches as
  // the engine really did.
  return FloorLocate(path, s.n, engine_ops, true, true);
}

int RunChild(const std::vector<std::string>& argv, struct rusage* usage, bool quiet = false) {
  // Text still in the buffer would be inherited by the child and written a second time when
  // freopen closes its stdout.
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (quiet) {
      // The child's answers ("ok") are not part of the table.
      if (!std::freopen("/dev/null", "w", stdout)) _exit(127);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    // execvp finds the end of the arguments by this null pointer.
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached when the program could not be started. _exit leaves the parent's exit handlers and
    // inherited buffers alone.
    _exit(127);
  }
  int status = 0;
  struct rusage local;
  wait4(pid, &status, 0, usage ? usage : &local);
  // A child ended by a signal gives -1, which no normal exit status can equal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Child-process entry: --peak W N SHARED DIR OUT runs the engine once and writes its own
// high-water mark of resident memory (KiB) to OUT.
int PeakMain(char** argv) {
  // main has checked that there are seven arguments, so argv[2] to argv[6] exist.
  Job s{argv[2], std::atoll(argv[3]), std::string(argv[4]) == "1"};
  const Measured m = RunEngine(s, argv[5]);
  std::ifstream status("/proc/self/status");
  std::string line;
  long kib = -1;
  while (std::getline(status, line)) {
    // From "VmHWM:     5120 kB" the six characters of the label are skipped and atol reads 5120.
    // The file is read after the run, so the mark includes it; -1 stays when the line is absent.
    if (line.rfind("VmHWM:", 0) == 0) kib = std::atol(line.c_str() + 6);
  }
  std::ofstream(argv[6]) << kib << '\n';
  return m.ops > 0 ? 0 : 1;
}

// Takes a copy, so the caller's order is kept. {3, 1, 2} gives 2, {4, 1, 3, 2} gives 2.5, and an
// empty list gives 0, as when no pair had a usable ratio.
double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t h = v.size() / 2;
  return v.size() % 2 ? v[h] : (v[h - 1] + v[h]) / 2;
}

std::string EngineCalls(const dbf::TStreamCalls& c, int64_t ops) {
  // 300 reads over 100 operations show as "r 3.00". With no operations the plain counts are shown.
  const double o = static_cast<double>(ops > 0 ? ops : 1);
  char text[128];
  std::snprintf(text, sizeof text, "%6.2f (r %.2f w %.2f len %.2f lk %.2f sync %.2f)",
                static_cast<double>(c.Total()) / o, c.reads / o, c.writes / o, c.length_queries / o,
                c.locks / o, c.syncs / o);
  return text;
}

// Same layout as EngineCalls, so that the two columns can be compared figure by figure.
std::string FloorCallText(const FloorCalls& c, int64_t ops) {
  const double o = static_cast<double>(ops > 0 ? ops : 1);
  char text[128];
  std::snprintf(text, sizeof text, "%6.2f (r %.2f w %.2f len %.2f lk %.2f sync %.2f)",
                static_cast<double>(c.reads + c.writes + c.length_queries + c.locks + c.syncs) / o,
                c.reads / o, c.writes / o, c.length_queries / o, c.locks / o, c.syncs / o);
  return text;
}

// Times are microseconds per operation, medians over the pairs. The call texts come from the last
// pair, the peak from a separate process.
struct Result {
  Job job;
  double engine_us = 0, floor_us = 0, ratio = 0;
  double engine_wall_us = 0, floor_wall_us = 0, wall_ratio = 0;
  std::string engine_calls, floor_calls;
  long peak_kib = 0;
};

struct Options {
  std::vector<int64_t> sizes{10000, 100000};
  std::vector<int64_t> big{1000000};  // W2, W3, W5, W7
  int64_t bulk = 1000000;
  bool run_bulk = true;
  int pairs = 5;
  bool smoke = false;
};

// The defaults give 21 jobs, --smoke gives 10. `sizes` must not be empty, as its first entry is
// also the size of the exclusive runs.
std::vector<Job> Jobs(const Options& o) {
  std::vector<Job> jobs;
  for (const char* w : {"W1", "W2", "W3", "W4", "W5", "W6", "W7"}) {
    std::vector<int64_t> sizes = o.sizes;
    const std::string name = w;
    if (name == "W2" || name == "W3" || name == "W5" || name == "W7") {
      sizes.insert(sizes.end(), o.big.begin(), o.big.end());
    }
    for (int64_t n : sizes) jobs.push_back({w, n, true});
    // The exclusive mode beside the shared one, at the smallest size.
    if (name == "W1" || name == "W2" || name == "W5") jobs.push_back({w, o.sizes.front(), false});
  }
  return jobs;
}

// The ratio to the floor each workload is held to in the shared mode.
double TargetRatio(const std::string& w) {
  if (w == "W1" || w == "W5" || w == "W7") return 1.5;
  if (w == "W2" || w == "W3") return 1.3;
  if (w == "W4" || w == "W6") return 2.0;
  // 0 means no target, and main leaves such a workload out of the target list.
  return 0;
}

std::string Target(const std::string& w) {
  char text[16];
  // %g drops needless zeros: "<=1.5" but "<=2".
  std::snprintf(text, sizeof text, "<=%g", TargetRatio(w));
  return text;
}

// The CSV a user would import: the exam rows (names, height, weight, remarks).
void WriteCsv(const std::string& path, int64_t rows) {
  std::ofstream out(path, std::ios::binary);
  out << "NOM,PRENOM,TAILLE,ACTUEL,REMARQUES\n";
  std::string latin;
  for (int64_t i = 0; i < rows; ++i) {
    const ExamRow r = RowAt(i);
    // The first names carry Latin-1 letters: UTF-8 in the file.
    latin.clear();
    for (unsigned char c : r.prenom) {
      if (c < 0x80) {
        latin += static_cast<char>(c);
      } else {
        // A Latin-1 byte above 0x7F becomes two UTF-8 bytes: 0xE9 gives 0xC3 (0xC0 | 3) and 0xA9
        // (0x80 | 0x29).
        latin += static_cast<char>(0xC0 | (c >> 6));
        latin += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    std::string weight = r.actuel;
    // The weight is written without quotes, so a decimal comma would split it into two fields:
    // "72,5" goes out as "72.5".
    std::replace(weight.begin(), weight.end(), ',', '.');
    out << r.nom << ',' << latin << ',' << r.taille << ',' << weight << ",\"" << r.remarques
        << "\"\n";
  }
}

// Both figures are seconds; the target is meant for 1,000,000 rows and main prints it from that
// size on.
struct BulkResult {
  std::string what;
  double seconds = -1;
  double target = 0;
};

// The time covers the whole child process, its start and exit included.
double WallSeconds(const std::vector<std::string>& argv) {
  const auto start = std::chrono::steady_clock::now();
  const int rc = RunChild(argv, nullptr, true);
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Exit status 1 of the check command still yields a time; RunBulk runs the check once more and
  // judges the status there.
  if (rc != 0 && !(argv.size() > 1 && argv[1] == "check" && rc == 1)) {
    throw std::runtime_error("dbftool " + argv[1] + " failed (" + std::to_string(rc) + ")");
  }
  return s;
}

std::vector<BulkResult> RunBulk(const std::string& root, const std::string& empty, int64_t rows) {
  const std::string dir = root + "bulk/";
  CopyTable(empty, dir);
  const std::string csv = root + "bulk.csv";
  WriteCsv(csv, rows);
  const std::string table = TablePath(dir);
  std::vector<BulkResult> results;
  // The order matters: reindex and check work on the rows that the import has just put into the
  // table.
  results.push_back({"dbftool import", WallSeconds({DBFTOOL_PATH, "import", table, csv}), 20});
  results.push_back({"dbftool reindex", WallSeconds({DBFTOOL_PATH, "reindex", table}), 5});
  results.push_back({"dbftool check", WallSeconds({DBFTOOL_PATH, "check", table}), 3});
  // Not timed, and strict: here any status but 0 ends the benchmark.
  if (RunChild({DBFTOOL_PATH, "check", table}, nullptr, true) != 0) {
    throw std::runtime_error("dbftool check found the imported table unsound");
  }
  return results;
}

}  // namespace

int main(int argc, char** argv) {
  // The resolved path still finds the program when it was started through a relative path or a
  // link.
  self_path = fs::canonical("/proc/self/exe").string();
  // Handled ahead of the options, so the child makes no temporary directory and no fixtures of its
  // own.
  if (argc == 7 && std::string(argv[1]) == "--peak") return PeakMain(argv);
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--quick") {
      o.sizes = {10000};
      o.big.clear();
      o.bulk = 10000;
    } else if (a == "--smoke") {
      o.sizes = {300};
      o.big.clear();
      o.bulk = 300;
      o.pairs = 1;
      o.smoke = true;
      kLocates = 200;
      kAppends = 50;
      kOpens = 20;
    } else if (a == "--no-bulk") {
      o.run_bulk = false;
    } else {
      std::fprintf(stderr, "talvoren_bench: unknown option %s\n", a.c_str());
      return 2;
    }
  }
  // An array and not a pointer to a literal, because mkdtemp writes the final name into it.
  char pattern[] = "/tmp/talvoren-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string root = std::string(pattern) + "/";
  int rc = 0;
  try {
    const std::string empty = MakeEmptyIndexed(root);
    std::map<int64_t, Fixtures> fixtures;
    std::map<int64_t, FloorLayout> tags;
    std::vector<Result> results;
    const std::string work = root + "work/";
    for (const Job& s : Jobs(o)) {
      // Fixtures and layouts are made at the first job of a size and shared by the later ones.
      if (!fixtures.count(s.n)) {
        std::fprintf(stderr, "making the tables of %lld rows...\n", static_cast<long long>(s.n));
        fixtures[s.n] = MakeFixtures(root, s.n);
        tags[s.n] = ReadLayout(TablePath(fixtures[s.n].indexed));
      }
      const Fixtures& f = fixtures[s.n];
      // W4 measures the making of the tag, so its table must not have one yet.
      const std::string start = s.w == "W4" ? f.plain : f.indexed;
      std::fprintf(stderr, "%s %s %lld...\n", s.w.c_str(), s.shared ? "shared" : "exclusive",
                   static_cast<long long>(s.n));
      Result r;
      r.job = s;
      // Peak memory of one engine run, in a process of its own.
      std::string dir = start;
      if (Writes(s.w)) {
        CopyTable(start, work);
        dir = work;
      }
      const std::string peak = root + "peak.txt";
      // The high-water mark never falls during a process's life; measured in this process, it
      // would still show the largest earlier job.
      if (RunChild({self_path, "--peak", s.w, std::to_string(s.n), s.shared ? "1" : "0", dir, peak},
                   nullptr) == 0) {
        std::ifstream(peak) >> r.peak_kib;
      } else {
        throw std::runtime_error(s.w + ": the engine's run failed");
      }
      // Interleaved pairs.
      const int pairs = o.smoke ? 1 : (s.n >= 1000000 || s.w == "W1") ? 3 : o.pairs;
      std::vector<double> engine, floor, ratio, engine_wall, floor_wall, wall_ratio;
      Measured last_engine;
      FloorMeasured last_floor;
      for (int p = 0; p < pairs; ++p) {
        // Copied anew before the engine and again before the floor, so neither finds rows or an
        // index the other has written.
        if (Writes(s.w)) CopyTable(start, work);
        last_engine = RunEngine(s, Writes(s.w) ? work : start);
        if (Writes(s.w)) CopyTable(start, work);
        last_floor = RunFloor(s, Writes(s.w) ? work : start, tags[s.n], last_engine.ops);
        // Seconds to microseconds per operation: 0.05 s for 1000 operations is 50.
        const double e = last_engine.seconds * 1e6 / static_cast<double>(last_engine.ops);
        const double fl = last_floor.seconds * 1e6 / static_cast<double>(last_floor.ops);
        engine.push_back(e);
        floor.push_back(fl);
        // A floor too quick for the clock gives no ratio, and that pair is left out of the median.
        if (fl > 0) ratio.push_back(e / fl);
        const double ew = last_engine.wall_seconds * 1e6 / static_cast<double>(last_engine.ops);
        const double fw = last_floor.wall_seconds * 1e6 / static_cast<double>(last_floor.ops);
        engine_wall.push_back(ew);
        floor_wall.push_back(fw);
        if (fw > 0) wall_ratio.push_back(ew / fw);
      }
      r.engine_us = Median(engine);
      r.floor_us = Median(floor);
      // Not the quotient of the two medians: engine 10, 20, 30 against floor 10, 10, 20 has ratios
      // 1, 2 and 1.5, so 1.5, where the medians would give 2. The two runs of a pair are close in
      // time and share the machine's state.
      r.ratio = Median(ratio);
      r.engine_wall_us = Median(engine_wall);
      r.floor_wall_us = Median(floor_wall);
      r.wall_ratio = Median(wall_ratio);
      r.engine_calls = EngineCalls(last_engine.calls, last_engine.ops);
      r.floor_calls = FloorCallText(last_floor.calls, last_floor.ops);
      results.push_back(r);
    }

    std::printf("\n%-3s %-5s %8s %10s %10s %6s %6s %10s %10s %6s %8s   %-51s %s\n", "", "mode", "N",
                "engine us", "floor us", "ratio", "target", "eng wall", "flr wall", "wall",
                "peak MiB", "engine calls per op", "floor calls per op");
    for (const Result& r : results) {
      std::printf("%-3s %-5s %8lld %10.3f %10.3f %6.2f %6s %10.3f %10.3f %6.2f %8.1f   %-51s %s\n",
                  r.job.w.c_str(), r.job.shared ? "shrd" : "excl", static_cast<long long>(r.job.n),
                  r.engine_us, r.floor_us, r.ratio, r.job.shared ? Target(r.job.w).c_str() : "",
                  r.engine_wall_us, r.floor_wall_us, r.wall_ratio,
                  static_cast<double>(r.peak_kib) / 1024.0, r.engine_calls.c_str(),
                  r.floor_calls.c_str());
      // An engine time of zero means nothing was measured and fails the run. A missed target is
      // just printed and leaves the exit status alone.
      if (r.engine_us <= 0) rc = 1;
    }
    std::printf(
        "(processor time per operation: medians of interleaved engine/floor pairs; the\n"
        " ratio is the median of the pairs' ratios; wall: elapsed time per operation, with the\n"
        " syncs' waits, and its ratio; peak: resident memory of one engine run;\n"
        " calls: total (reads, writes, length queries, lock and unlock calls, syncs))\n\n");

    // Looks at shared runs alone, and gives null when the workload was not run at that size. The
    // pointers stay valid because `results` no longer grows.
    auto find = [&](const std::string& w, int64_t n) -> const Result* {
      for (const Result& r : results) {
        if (r.job.w == w && r.job.n == n && r.job.shared) return &r;
      }
      return nullptr;
    };
    int64_t largest = 0;
    for (const Result& r : results) largest = std::max(largest, r.job.n);
    const int64_t smallest = o.sizes.front();
    std::printf("targets (shared mode):\n");
    for (const Result& r : results) {
      const double t = TargetRatio(r.job.w);
      if (!r.job.shared || t == 0) continue;
      std::printf("  %s N=%-8lld ratio %.2f  target <= %.1f  %s\n", r.job.w.c_str(),
                  static_cast<long long>(r.job.n), r.ratio, t, r.ratio <= t ? "met" : "NOT met");
    }
    // --quick and --smoke have a single size, so there is no growth to compare.
    if (largest > smallest) {
      for (const char* w : {"W2", "W5"}) {
        const Result* a = find(w, smallest);
        const Result* b = find(w, largest);
        if (!a || !b) continue;
        // 5.5 us at the largest size against 5.0 us at the smallest gives 1.10, within the limit
        // of 1.2.
        const double g = b->engine_us / a->engine_us;
        const double t = 1.2;
        std::printf("  %s time per op at %lld / at %lld: %.2f  target <= %.1f  %s\n", w,
                    static_cast<long long>(largest), static_cast<long long>(smallest), g, t,
                    g <= t ? "met" : "NOT met");
      }
      for (const char* w : {"W3", "W5"}) {
        const Result* a = find(w, smallest);
        const Result* b = find(w, largest);
        if (!a || !b) continue;
        // The difference is printed for the reader; it is held to no limit and does not touch rc.
        std::printf("  %s peak memory at %lld - at %lld: %.1f MiB (flat)\n", w,
                    static_cast<long long>(largest), static_cast<long long>(smallest),
                    static_cast<double>(b->peak_kib - a->peak_kib) / 1024.0);
      }
    }
    // The time per operation is in microseconds, so 850 prints as 0.850 ms and the limit of 1 ms
    // is 1000.
    if (const Result* w7 = find("W7", largest)) {
      std::printf("  W7 time per search at %lld: %.3f ms  target <= 1 ms  %s\n",
                  static_cast<long long>(largest), w7->engine_us / 1000.0,
                  w7->engine_us <= 1000.0 ? "met" : "NOT met");
    }
    if (o.run_bulk) {
      std::fprintf(stderr, "dbftool at %lld rows...\n", static_cast<long long>(o.bulk));
      std::printf("\ndbftool on %lld rows (wall time):\n", static_cast<long long>(o.bulk));
      for (const BulkResult& b : RunBulk(root, empty, o.bulk)) {
        std::printf("  %-16s %8.2f s", b.what.c_str(), b.seconds);
        if (o.bulk >= 1000000) {
          std::printf("  target <= %.0f s  %s", b.target,
                      b.seconds <= b.target ? "met" : "NOT met");
        }
        std::printf("\n");
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "talvoren_bench: %s\n", e.what());
    rc = 1;
  }
  // Runs after a failure too, since the exceptions derived from std::exception are caught above.
  // With an error code, remove_all reports trouble without throwing, and rc keeps the benchmark's
  // own result.
  std::error_code ec;
  fs::remove_all(root, ec);
  return rc;
}
