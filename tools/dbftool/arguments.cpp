// Taking dbftool's command lines apart: options, plain arguments and suggestions.
#include "tools/dbftool/arguments.h"

#include <algorithm>

#include "tools/dbftool/command.h"

namespace dbftool {
namespace {

// Letters to change, add, remove or swap (side by side) to make `a` into `b`.
size_t EditDistance(const std::string& a, const std::string& b) {
  const size_t n = a.size(), m = b.size();
  std::vector<std::vector<size_t>> d(n + 1, std::vector<size_t>(m + 1));
  for (size_t i = 0; i <= n; ++i) d[i][0] = i;
  for (size_t j = 0; j <= m; ++j) d[0][j] = j;
  for (size_t i = 1; i <= n; ++i) {
    for (size_t j = 1; j <= m; ++j) {
      const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[n][m];
}

bool IsNegativeNumber(const std::string& arg) {
  if (arg.size() < 2 || arg[0] != '-') return false;
  const size_t first = (arg[1] == '.' || arg[1] == ',') ? 2 : 1;
  return first < arg.size() && arg[first] >= '0' && arg[first] <= '9';
}

const OptionSpec* FindOption(const std::vector<OptionSpec>& options, std::string_view name) {
  for (const OptionSpec& option : options) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

}  // namespace

const std::vector<OptionSpec>& CommonOptions() {
  static const std::vector<OptionSpec> options = {
      {"--help", nullptr, "prints the command's usage, what it does and an example"},
      {"-h", nullptr, "the same as --help"},
      {"--quiet", nullptr, "no progress bar and no summary line on standard error"},
  };
  return options;
}

bool Arguments::Has(std::string_view name) const { return Count(name) > 0; }

int Arguments::Count(std::string_view name) const {
  return static_cast<int>(std::count_if(given_.begin(), given_.end(),
                                        [&](const auto& option) { return option.first == name; }));
}

std::optional<std::string> Arguments::Value(std::string_view name) const {
  for (auto it = given_.rbegin(); it != given_.rend(); ++it) {
    if (it->first == name) return it->second;
  }
  return std::nullopt;
}

Arguments ParseArguments(const std::vector<std::string>& args,
                         const std::vector<OptionSpec>& options, int free_slot) {
  Arguments parsed;
  bool options_ended = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_ended || arg.size() < 2 || arg[0] != '-' || IsNegativeNumber(arg)) {
      parsed.positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    const size_t equals = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
    const std::string name = arg.substr(0, equals);
    const OptionSpec* own = FindOption(options, name);
    const bool free = static_cast<int>(parsed.positional.size()) == free_slot;
    if (own == nullptr && free) {
      parsed.positional.push_back(arg);
      continue;
    }
    const OptionSpec* declared = own != nullptr ? own : FindOption(CommonOptions(), name);
    if (declared == nullptr) {
      std::vector<std::string> known;
      for (const auto* list : {&options, &CommonOptions()}) {
        for (const OptionSpec& option : *list) known.push_back(option.name);
      }
      const std::string nearest = NearestWord(name, known);
      throw UsageError("unknown option " + name +
                       (nearest.empty() ? "" : " (did you mean " + nearest + "?)"));
    }
    std::string value;
    if (declared->value == nullptr) {
      if (equals != std::string::npos) throw UsageError(name + " takes no value");
    } else if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      throw UsageError(name + " needs a value (" + declared->value + ")");
    }
    if (name == "--help" || name == "-h") {
      parsed.help = true;
    } else if (name == "--quiet" && own == nullptr) {
      parsed.quiet = true;
    } else {
      parsed.Add(name, value);
    }
  }
  return parsed;
}

std::string NearestWord(const std::string& word, const std::vector<std::string>& candidates) {
  std::string best;
  size_t best_distance = 0;
  for (const std::string& candidate : candidates) {
    const size_t distance = EditDistance(word, candidate);
    // Near enough: two letters in a long word, one in a short one; none in a word of three
    // letters or fewer ("-x" is not "-h" mistyped).
    const size_t limit =
        candidate.size() < 4 ? 0 : std::min<size_t>(2, std::max<size_t>(1, candidate.size() / 4));
    if (distance == 0 || distance > limit) continue;
    if (best.empty() || distance < best_distance) {
      best = candidate;
      best_distance = distance;
    }
  }
  return best;
}

}  // namespace dbftool
