// talvoren_bench: the six workloads through the engine and through the floor of their system
// calls, measured in the same run, printed as one table.
//
//   talvoren_bench            N = 10,000 and 100,000 (and 1,000,000 for the scans W3, W5)
//   talvoren_bench --quick    N = 10,000 only
//   talvoren_bench --full     as the default, and 1,000,000 for every workload but W1 and W4
//   talvoren_bench --smoke    tiny N, one repetition: checks that everything still runs
//
// Times are processor time (user and system) of the measuring thread, medians of repetitions.
// The floor needs strace (the engine's own calls are traced on a small sample of each
// workload); without it the floor column stays empty.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "bench/engine_workloads.h"
#include "bench/floor.h"
#include "dbf/dataset/dbf_dataset.h"
#include "dbf/index/index_def.h"

using namespace bench;
namespace fs = std::filesystem;

namespace {

std::string self_path;

const char* const kWorkloads[] = {"W1", "W2", "W3", "W4", "W5", "W6"};
constexpr int64_t kLocates = 10000;
constexpr int64_t kOpens = 200;

std::string TablePath(const std::string& dir) { return dir + "talvoren.dbf"; }

void CopyTable(const std::string& from_dir, const std::string& to_dir) {
  fs::create_directories(to_dir);
  RemoveTable(TablePath(to_dir));
  for (const char* ext : {".dbf", ".dbt", ".mdx"}) {
    const fs::path from = fs::path(from_dir) / (std::string("talvoren") + ext);
    if (fs::exists(from)) {
      fs::copy_file(from, fs::path(to_dir) / from.filename(), fs::copy_options::overwrite_existing);
    }
  }
}

// Fixtures of one size: plain/ without index file, indexed/ with the tag NOM.
struct Fixtures {
  std::string plain, indexed;
};

Fixtures MakeFixtures(const std::string& root, int64_t n) {
  Fixtures f{root + "plain-" + std::to_string(n) + "/",
             root + "indexed-" + std::to_string(n) + "/"};
  fs::create_directories(f.plain);
  MakeFilledExamTable(TablePath(f.plain), n, false);
  CopyTable(f.plain, f.indexed);
  dbf::TDbfDataset ds;
  ds.SetTableName(TablePath(f.indexed));
  ds.Exclusive = true;
  ds.AddIndexDef("NOM", "NOM", dbf::ixExpression);
  ds.Open();
  ds.Close();
  return f;
}

// The fixture a workload starts from ("" for W1: an empty table).
std::string StartDir(const std::string& w, const Fixtures& f) {
  if (w == "W1") return "";
  if (w == "W4") return f.plain;
  return f.indexed;
}

// True for the workloads that change their table (they run on copies).
bool Writes(const std::string& w) { return w == "W1" || w == "W4"; }

// Runs workload `w` through the engine once on the table of `dir`.
Measured RunEngine(const std::string& w, int64_t n, const std::string& dir) {
  const std::string path = TablePath(dir);
  if (w == "W1") return EngineAppend(path, 0, n);
  if (w == "W2") return EngineLocate(path, n, kLocates);
  if (w == "W3") return EngineFilterWalk(path, n);
  if (w == "W4") return EngineCreateTag(path, n);
  if (w == "W5") return EngineIndexWalk(path, n, n);
  return EngineOpen(path, kOpens);
}

// The sample the floor is traced from: a few operations of the workload at size n, on `dir`
// (a copy of the workload's start, W1: of the indexed table of size n).
Measured RunSample(const std::string& w, int64_t n, const std::string& dir) {
  const std::string path = TablePath(dir);
  if (w == "W1") return EngineAppend(path, n, std::min<int64_t>(n, 200));
  if (w == "W2") return EngineLocate(path, n, 500);
  if (w == "W5") return EngineIndexWalk(path, n, std::min<int64_t>(n, 5000));
  if (w == "W6") return EngineOpen(path, 20);
  return RunEngine(w, n, dir);
}

std::map<std::string, int64_t> FileLengths(const std::string& dir) {
  std::map<std::string, int64_t> lengths;
  for (const char* ext : {".dbf", ".dbt", ".mdx"}) {
    const fs::path p = fs::path(dir) / (std::string("talvoren") + ext);
    std::error_code ec;
    const auto size = fs::file_size(p, ec);
    lengths[p.filename().string()] = ec ? 0 : static_cast<int64_t>(size);
  }
  return lengths;
}

// Child-process entry: --sample W N DIR LENGTHS (traced) and --peak W N DIR.
int ChildMain(const std::string& mode, const std::string& w, int64_t n, const std::string& dir,
              const char* lengths_path) {
  if (mode == "--peak" || mode == "--time") {
    if (w == "W1" && !fs::exists(TablePath(dir))) MakeEmptyExamTable(TablePath(dir));
    const Measured m = RunEngine(w, n, dir);
    if (mode == "--peak" && lengths_path[0] != '\0') {
      // The high-water mark of this process's own memory (a figure from the exit status would
      // carry the parent's from before the exec).
      std::ifstream status("/proc/self/status");
      std::string line;
      long kib = -1;
      while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) kib = std::atol(line.c_str() + 6);
      }
      std::ofstream(lengths_path) << kib << '\n';
    }
    if (mode == "--time") {
      std::printf("%s %lld: %.3f us/op\n", w.c_str(), static_cast<long long>(n),
                  m.seconds * 1e6 / static_cast<double>(m.ops));
    }
    return m.ops > 0 ? 0 : 1;
  }
  const auto before = FileLengths(dir);
  SetMarking(true);
  const Measured m = RunSample(w, n, dir);
  SetMarking(false);
  const auto after = FileLengths(dir);
  std::ofstream out(lengths_path);
  for (const auto& [name, length] : before)
    out << name << ' ' << length << ' ' << after.at(name) << '\n';
  std::ofstream(std::string(lengths_path) + ".ops") << m.ops << '\n';
  return 0;
}

int RunChild(const std::vector<std::string>& argv, struct rusage* usage) {
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  struct rusage local;
  wait4(pid, &status, 0, usage ? usage : &local);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HaveStrace() {
  return RunChild({"sh", "-c", "command -v strace >/dev/null 2>&1"}, nullptr) == 0;
}

// The engine's peak resident memory for one run of w at size n, in KiB (whole process).
long PeakKiB(const std::string& w, int64_t n, const std::string& dir, const std::string& out) {
  if (RunChild({self_path, "--peak", w, std::to_string(n), dir, out}, nullptr) != 0) return -1;
  long kib = -1;
  std::ifstream(out) >> kib;
  return kib;
}

struct Row {
  std::string w;
  int64_t n = 0;
  long peak_kib = 0;
  std::string calls;  // the floor's calls per operation
};

// Collects the medians of the runs by name.
class TableReporter : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) {
        std::fprintf(stderr, "%s: %s\n", run.run_name.function_name.c_str(),
                     run.error_message.c_str());
        continue;
      }
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      const auto ops = run.counters.find("ops");
      const double per =
          ops == run.counters.end() || ops->second.value <= 0 ? 1 : ops->second.value;
      medians[run.run_name.function_name] = run.GetAdjustedRealTime() / per;
    }
  }
  std::map<std::string, double> medians;  // microseconds per operation
};

struct Options {
  std::vector<int64_t> sizes{10000, 100000};
  std::vector<int64_t> scan_sizes{1000000};  // W3, W5 only
  std::vector<int64_t> big_sizes;            // W2, W6 too
  int repetitions = 5;
  bool smoke = false;
};

std::vector<int64_t> SizesFor(const std::string& w, const Options& o) {
  std::vector<int64_t> sizes = o.sizes;
  if (w == "W3" || w == "W5") sizes.insert(sizes.end(), o.scan_sizes.begin(), o.scan_sizes.end());
  if (w == "W2" || w == "W3" || w == "W5" || w == "W6") {
    for (int64_t n : o.big_sizes) {
      if (std::find(sizes.begin(), sizes.end(), n) == sizes.end()) sizes.push_back(n);
    }
  }
  return sizes;
}

std::string Name(const std::string& kind, const std::string& w, int64_t n) {
  return kind + "/" + w + "/" + std::to_string(n);
}

}  // namespace

int main(int argc, char** argv) {
  self_path = fs::canonical("/proc/self/exe").string();
  if (argc >= 5 && (std::string(argv[1]) == "--sample" || std::string(argv[1]) == "--peak" ||
                    std::string(argv[1]) == "--time")) {
    return ChildMain(argv[1], argv[2], std::atoll(argv[3]), argv[4], argc > 5 ? argv[5] : "");
  }
  if (argc == 6 && std::string(argv[1]) == "--parse") {
    const CallScript script = ParseTrace(argv[2], argv[3], argv[4], std::atoll(argv[5]));
    std::printf("%zu calls: %s\n", script.calls.size(), script.Summary().c_str());
    return 0;
  }
  if (argc == 4 && std::string(argv[1]) == "--make") {  // --make ROOT N: the fixtures
    MakeFixtures(std::string(argv[2]) + "/", std::atoll(argv[3]));
    return 0;
  }
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--quick") {
      o.sizes = {10000};
      o.scan_sizes.clear();
    } else if (a == "--full") {
      o.big_sizes = {1000000};
    } else if (a == "--smoke") {
      o.sizes = {300};
      o.scan_sizes.clear();
      o.repetitions = 1;
      o.smoke = true;
    }
  }
  char pattern[] = "/tmp/talvoren-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string root = std::string(pattern) + "/";
  const bool strace = HaveStrace();
  int rc = 0;
  try {
    std::map<int64_t, Fixtures> fixtures;
    std::vector<Row> rows;
    std::vector<std::unique_ptr<CallScript>> scripts;
    std::map<std::string, const CallScript*> script_of;
    for (const char* w : kWorkloads) {
      for (int64_t n : SizesFor(w, o)) {
        if (!fixtures.count(n)) {
          std::fprintf(stderr, "making the tables of %lld rows...\n", static_cast<long long>(n));
          fixtures[n] = MakeFixtures(root, n);
        }
        const Fixtures& f = fixtures[n];
        Row row{w, n, 0, ""};
        const std::string work = root + "work/";
        // Peak memory, in a process of its own.
        if (Writes(w)) {
          CopyTable(StartDir(w, f).empty() ? f.plain : StartDir(w, f), work);
          if (std::string(w) == "W1") MakeEmptyExamTable(TablePath(work));
          row.peak_kib = PeakKiB(w, n, work, root + "peak.txt");
        } else {
          row.peak_kib = PeakKiB(w, n, StartDir(w, f), root + "peak.txt");
        }
        // The floor's script, traced from a sample of the workload.
        if (strace) {
          const std::string sample = root + "sample/";
          const std::string trace = root + "trace.txt";
          const std::string lengths = root + "lengths.txt";
          // The filter walk's calls per row do not depend on N: traced on the smallest table.
          const int64_t sample_n = std::string(w) == "W3" ? SizesFor(w, o).front() : n;
          const Fixtures& sf = fixtures[sample_n];
          CopyTable(std::string(w) == "W1" ? sf.indexed : StartDir(w, sf), sample);
          RunChild({"strace", "-f", "-qq", "-s", "0", "-o", trace, "-e",
                    "trace=openat,close,pread64,pwrite64,read,write,lseek,newfstatat,fstat,"
                    "fcntl,ftruncate,fsync,fdatasync,getppid",
                    self_path, "--sample", w, std::to_string(sample_n), sample, lengths},
                   nullptr);
          int64_t ops = 0;
          std::ifstream(lengths + ".ops") >> ops;
          if (ops > 0) {
            scripts.push_back(
                std::make_unique<CallScript>(ParseTrace(trace, lengths, sample, ops)));
            script_of[Name("floor", w, n)] = scripts.back().get();
            row.calls = scripts.back()->Summary();
          }
        }
        rows.push_back(row);
      }
    }

    // The benchmarks: engine and floor of each row, one after the other.
    const std::string engine_dir = root + "engine/";
    const std::string floor_dir = root + "floor/";
    for (const Row& row : rows) {
      const Fixtures& f = fixtures[row.n];
      const std::string w = row.w;
      const int64_t n = row.n;
      const int reps = o.smoke ? 1 : (n >= 100000 || w == "W1" || w == "W4") ? 3 : o.repetitions;
      benchmark::RegisterBenchmark(Name("engine", w, n).c_str(),
                                   [=](benchmark::State& state) {
                                     for (auto _ : state) {
                                       std::string dir = StartDir(w, f);
                                       if (Writes(w)) {
                                         CopyTable(dir.empty() ? f.plain : dir, engine_dir);
                                         if (w == "W1") MakeEmptyExamTable(TablePath(engine_dir));
                                         dir = engine_dir;
                                       }
                                       const Measured m = RunEngine(w, n, dir);
                                       state.SetIterationTime(m.seconds);
                                       state.counters["ops"] = static_cast<double>(m.ops);
                                     }
                                   })
          ->UseManualTime()
          ->Iterations(1)
          ->Repetitions(reps)
          ->ReportAggregatesOnly(true)
          ->Unit(benchmark::kMicrosecond);
      const auto s = script_of.find(Name("floor", w, n));
      if (s == script_of.end()) continue;
      const CallScript* script = s->second;
      const std::string from = w == "W1" ? f.indexed : StartDir(w, f);
      benchmark::RegisterBenchmark(Name("floor", w, n).c_str(),
                                   [=](benchmark::State& state) {
                                     std::string dir = from;
                                     if (script->HasWrites()) {
                                       CopyTable(from, floor_dir);
                                       dir = floor_dir;
                                     }
                                     FloorReplay replay(*script, dir);
                                     for (auto _ : state) {
                                       const double start = CpuSeconds();
                                       replay.Round();
                                       const double seconds = CpuSeconds() - start;
                                       state.SetIterationTime(seconds);
                                     }
                                     state.counters["ops"] = static_cast<double>(script->ops);
                                   })
          ->UseManualTime()
          ->Repetitions(reps)
          ->ReportAggregatesOnly(true)
          ->Unit(benchmark::kMicrosecond)
          ->MinTime(o.smoke ? 0.01 : 0.2);
    }
    int bargc = 1;
    benchmark::Initialize(&bargc, argv);
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\n%-4s %9s %14s %14s %7s %10s   %s\n", "", "N", "engine us/op", "floor us/op",
                "ratio", "peak MiB", "floor calls per op");
    for (const Row& row : rows) {
      const double engine = reporter.medians[Name("engine", row.w, row.n)];
      const auto fl = reporter.medians.find(Name("floor", row.w, row.n));
      char floor_text[32] = "-", ratio_text[32] = "-";
      if (fl != reporter.medians.end() && fl->second > 0) {
        std::snprintf(floor_text, sizeof floor_text, "%.3f", fl->second);
        std::snprintf(ratio_text, sizeof ratio_text, "%.2f", engine / fl->second);
      }
      std::printf("%-4s %9lld %14.3f %14s %7s %10.1f   %s\n", row.w.c_str(),
                  static_cast<long long>(row.n), engine, floor_text, ratio_text,
                  static_cast<double>(row.peak_kib) / 1024.0, row.calls.c_str());
      if (engine <= 0) rc = 1;
    }
    std::printf("(processor time per operation, medians; peak: resident memory of one run)\n");
    // How the work grows with N.
    auto find = [&](const std::string& w, int64_t n) -> const Row* {
      for (const Row& row : rows) {
        if (row.w == w && row.n == n) return &row;
      }
      return nullptr;
    };
    const Row* w2_small = find("W2", 10000);
    const Row* w2_large = find("W2", 100000);
    if (w2_small && w2_large) {
      std::printf("W2 time per locate at 100000 rows / at 10000 rows: %.2f\n",
                  reporter.medians[Name("engine", "W2", 100000)] /
                      reporter.medians[Name("engine", "W2", 10000)]);
    }
    for (const char* w : {"W3", "W5"}) {
      const Row* small = find(w, 10000);
      const Row* large = find(w, 1000000);
      if (small && large) {
        std::printf("%s peak memory at 1000000 rows - at 10000 rows: %.1f MiB\n", w,
                    static_cast<double>(large->peak_kib - small->peak_kib) / 1024.0);
      }
    }
    if (!strace) std::printf("(no strace on this machine: no floor)\n");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "talvoren_bench: %s\n", e.what());
    rc = 1;
  }
  std::error_code ec;
  fs::remove_all(root, ec);
  return rc;
}
