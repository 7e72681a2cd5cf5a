// The server mode's workloads against a PostgreSQL server on the same machine, started for the
// run in a temporary folder (socket only): W1 append (one transaction per post), W2 exact locate
// on NOM, W5 walk in name order, W7 the main window's search (partial, case-insensitive locate
// of a name's first four letters). Times are wall-clock milliseconds per operation, the
// server's work included; the table mode's figures are make bench's W1, W2, W5 and W7. The
// server runs as the tests' does, without fsync: W1 here is the statements' cost, not a disk's.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "server/pg_connection.h"
#include "server/pg_dataset.h"
#include "tools/support/postgres_server.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point from) {
  return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

// Rows 1 .. n: names of ten hexadecimal letters, 300 first names.
void Fill(server::PgConnection& c, int64_t n) {
  c.Exec("TRUNCATE talvoren");
  c.Exec(
      "INSERT INTO talvoren (nom, prenom, taille, actuel) SELECT upper(substr(md5(i::text), 1, "
      "10)), 'P' || (i % 300), 170, 70.5 FROM generate_series(1, $1::bigint) AS i",
      {std::to_string(n)});
  c.Exec("ANALYZE talvoren");
}

struct Line {
  const char* workload;
  int64_t rows;
  int64_t ops;
  double ms;
};

}  // namespace

int main(int argc, char** argv) {
  const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
  testing_support::PostgresServer pg;
  if (!pg.Running()) {
    std::fprintf(stderr, "server bench: %s\n", pg.Error().c_str());
    return 1;
  }
  const std::string setting = pg.Conninfo();
  std::vector<int64_t> sizes =
      smoke ? std::vector<int64_t>{1000} : std::vector<int64_t>{10000, 100000, 1000000};
  const int64_t ops = smoke ? 20 : 200;
  std::vector<Line> lines;
  server::TPgDataset ds(setting);
  ds.Open();
  for (int64_t n : sizes) {
    Fill(ds.Connection(), n);
    // Names to look for and prefixes to search, drawn from the rows.
    const server::PgResult picked = ds.Connection().Exec(
        "SELECT nom FROM talvoren TABLESAMPLE SYSTEM (50) LIMIT $1", {std::to_string(ops)});
    std::vector<std::string> names;
    for (int r = 0; r < picked.Rows(); ++r) names.push_back(picked.Text(r, 0));
    if (names.empty()) names.push_back("0");
    ds.Refresh();

    auto t = Clock::now();
    for (int64_t i = 0; i < ops; ++i) {
      ds.Insert();
      ds.FieldByName("NOM")->SetText("BENCH" + std::to_string(i));
      ds.FieldByName("PRENOM")->SetText("Paul");
      ds.FieldByName("TAILLE")->SetText("170");
      ds.FieldByName("ACTUEL")->SetText("70,5");
      ds.Post();
    }
    lines.push_back({"W1 append, one transaction per post", n, ops, Ms(t) / ops});

    t = Clock::now();
    int found = 0;
    for (int64_t i = 0; i < ops; ++i) {
      found += ds.Locate("NOM", {dbf::TVariant(names[static_cast<size_t>(i) % names.size()])}, 0);
    }
    lines.push_back({"W2 exact locate on NOM", n, ops, Ms(t) / ops});

    t = Clock::now();
    const int64_t walk = std::min<int64_t>(n, smoke ? 500 : 10000);
    ds.First();
    int64_t walked = 0;
    while (!ds.Eof() && walked < walk) {
      ds.Next();
      ++walked;
    }
    lines.push_back(
        {"W5 walk in name order (per row)", n, walked, Ms(t) / std::max<int64_t>(walked, 1)});

    t = Clock::now();
    for (int64_t i = 0; i < ops; ++i) {
      std::string prefix = names[static_cast<size_t>(i) % names.size()].substr(0, 4);
      for (char& c : prefix) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      found +=
          ds.Locate("NOM", {dbf::TVariant(prefix)}, dbf::loCaseInsensitive | dbf::loPartialKey);
    }
    lines.push_back({"W7 search: partial, case-insensitive", n, ops, Ms(t) / ops});
    if (found == 0) {
      std::fprintf(stderr, "server bench: no name found\n");
      return 1;
    }
  }
  std::printf(
      "Server mode (PostgreSQL 15 on this machine, Unix socket, fsync off), ms per "
      "operation:\n");
  std::printf("  %-40s %10s %8s %10s\n", "workload", "rows", "ops", "ms/op");
  for (const Line& l : lines) {
    std::printf("  %-40s %10lld %8lld %10.3f\n", l.workload, static_cast<long long>(l.rows),
                static_cast<long long>(l.ops), l.ms);
  }
  const Line& search = lines.back();
  std::printf("  W7 time per search at %lld rows: %.3f ms  target < 20 ms  %s\n",
              static_cast<long long>(search.rows), search.ms,
              search.ms < 20 ? "ok" : "OVER THE TARGET");
  return 0;
}
