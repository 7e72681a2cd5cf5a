// Progress of a long dbftool command: a bar with the rate and the time left on standard error
// when it is a terminal, and a one-line summary at the end ("200000 rows imported in 12 s").
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace dbftool {

// Whether `out` is a terminal (a person reads it).
bool IsTerminal(FILE* out);

class Progress {
 public:
  // `unit` names what is counted ("rows", "records"), `done_verb` what was done to them
  // ("imported"). `total` is the expected count (0 when unknown). The bar is drawn on `out`
  // only when `out` is a terminal.
  Progress(std::string unit, std::string done_verb, int64_t total, FILE* out = stderr);
  ~Progress() { Abandon(); }  // a command that fails leaves no bar behind its error
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  // Redraws the bar for `done` units of `total`; cheap enough to call for every unit.
  void Update(int64_t done);
  void SetTotal(int64_t total) { total_ = total; }
  // Clears the bar and prints the summary line for `done` units.
  void Finish(int64_t done);
  // Clears the bar without a summary (the command failed; its error follows).
  void Abandon();

  // With --quiet no bar and no summary line are written, for every Progress of the run.
  static void SetQuiet(bool quiet);

  // The summary line (without its line end): "200000 rows imported in 12 s".
  static std::string Summary(int64_t done, const std::string& unit, const std::string& verb,
                             double seconds);
  // The bar line for a terminal `width` columns wide.
  static std::string BarLine(int64_t done, int64_t total, double seconds, int width);

 private:
  using Clock = std::chrono::steady_clock;
  double Elapsed() const;
  void Clear();

  std::string unit_;
  std::string verb_;
  int64_t total_;
  FILE* out_;
  bool terminal_;
  bool drawn_ = false;
  bool finished_ = false;
  Clock::time_point start_;
  Clock::time_point last_draw_;
};

}  // namespace dbftool
