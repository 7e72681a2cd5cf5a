// The progress bar and summary line of dbftool's long commands.
#include "tools/dbftool/progress.h"

#ifdef _WIN32
#include <io.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cmath>

namespace dbftool {

namespace {

// Draws a progress line that overwrites itself on a terminal, then replaces it with a summary.
// Update redraws the bar, and Finish or Abandon ends it; finished_ lets only the first of these
// two act, so the destructor's Abandon does nothing after Finish. The quiet flag is shared by all
// Progress objects, while drawn_ tells each one whether it has a bar to erase.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

bool quiet_run = false;

int TerminalWidth(FILE* out) {
#ifndef _WIN32
  winsize size{};
  // A reported width of 20 columns or less, 0 included, falls back to 80.
  if (ioctl(fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 20) return size.ws_col;
#else
  (void)out;
#endif
  return 80;
}

}  // namespace

bool IsTerminal(FILE* out) {
#ifdef _WIN32
  return _isatty(_fileno(out)) != 0;
#else
  return isatty(fileno(out)) == 1;
#endif
}

namespace {

std::string Duration(double seconds) {
  char buf[32];
  if (seconds < 10) {
    std::snprintf(buf, sizeof buf, "%.1f s", seconds);
  } else if (seconds < 3600) {
    const long s = std::lround(seconds);
    // Tested after rounding, so 59.7 seconds gives "1 min 00 s" and not "60 s".
    if (s < 60) {
      std::snprintf(buf, sizeof buf, "%ld s", s);
    } else {
      std::snprintf(buf, sizeof buf, "%ld min %02ld s", s / 60, s % 60);
    }
  } else {
    const long m = std::lround(seconds / 60);
    std::snprintf(buf, sizeof buf, "%ld h %02ld min", m / 60, m % 60);
  }
  return buf;
}

}  // namespace

// last_draw_ copies start_, so start_ must stay declared before it in the class.
Progress::Progress(std::string unit, std::string done_verb, int64_t total, FILE* out)
    : unit_(std::move(unit)),
      verb_(std::move(done_verb)),
      total_(total),
      out_(out),
      terminal_(IsTerminal(out)),
      start_(Clock::now()),
      last_draw_(start_) {}

double Progress::Elapsed() const {
  return std::chrono::duration<double>(Clock::now() - start_).count();
}

void Progress::SetQuiet(bool quiet) { quiet_run = quiet; }

void Progress::Update(int64_t done) {
  if (!terminal_ || quiet_run) return;
  const auto now = Clock::now();
  // The first bar is drawn at once; later calls within the interval return before any formatting.
  if (drawn_ && now - last_draw_ < kRedrawInterval) return;
  last_draw_ = now;
  const std::string line = BarLine(done, total_, Elapsed(), TerminalWidth(out_));
  // The escape sequence erases what a longer previous line left on the right. No line end is
  // written, hence the explicit flush.
  std::fprintf(out_, "\r%s\033[K", line.c_str());
  std::fflush(out_);
  drawn_ = true;
}

void Progress::Clear() {
  // Without a drawn bar nothing is written, so a redirected output gets no escape sequences.
  if (drawn_) std::fprintf(out_, "\r\033[K");
  drawn_ = false;
}

// The summary is printed even when the output is not a terminal; only quiet mode drops it.
void Progress::Finish(int64_t done) {
  if (finished_) return;
  finished_ = true;
  Clear();
  if (quiet_run) return;
  std::fprintf(out_, "%s\n", Summary(done, unit_, verb_, Elapsed()).c_str());
  std::fflush(out_);
}

void Progress::Abandon() {
  if (finished_) return;
  finished_ = true;
  Clear();
  std::fflush(out_);
}

std::string Progress::Summary(int64_t done, const std::string& unit, const std::string& verb,
                              double seconds) {
  std::string line = std::to_string(done);
  line.append(" ").append(unit).append(" ").append(verb).append(" in ").append(Duration(seconds));
  return line;
}

std::string Progress::BarLine(int64_t done, int64_t total, double seconds, int width) {
  const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
  char tail[96];
  if (total > 0) {
    // A count beyond the total stays at 100%, and the min below keeps the time left at zero
    // instead of negative.
    const double fraction =
        std::clamp(static_cast<double>(done) / static_cast<double>(total), 0.0, 1.0);
    const std::string left =
        rate > 0 ? Duration(static_cast<double>(total - std::min(done, total)) / rate) : "?";
    std::snprintf(tail, sizeof tail, " %3d%% %lld/%lld  %.0f/s  %s left",
                  static_cast<int>(fraction * 100), static_cast<long long>(done),
                  static_cast<long long>(total), rate, left.c_str());
    const int barWidth = std::max(10, width - 1 - 2 - static_cast<int>(std::string(tail).size()));
    const int filled = static_cast<int>(fraction * barWidth);
    std::string line(1, '[');
    line.append(static_cast<size_t>(filled), '#');
    line.append(static_cast<size_t>(barWidth - filled), '.');
    line.append("]").append(tail);
    // The minimum of 10 cells can overrun a narrow terminal. A wrapped line could not be
    // overwritten with "\r", so it is cut.
    if (static_cast<int>(line.size()) >= width) line.resize(static_cast<size_t>(width - 1));
    return line;
  }
  std::snprintf(tail, sizeof tail, "%lld  %.0f/s", static_cast<long long>(done), rate);
  return tail;
}

}  // namespace dbftool
