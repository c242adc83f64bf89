// System call counts: a command run under strace -f -c, its summary read back, and the
// difference of two such runs per unit of work (a pass's files), so start-up does not count.
#include <algorithm>
#include <fstream>
#include <sstream>

#include "bench.h"

namespace einricht::bench {
namespace {

// The summary's rows: "% time  seconds  usecs/call  calls  [errors]  syscall", between the
// header and the dashed line before "total".
CallCounts ReadSummary(const fs::path& summary) {
  CallCounts counts;
  std::ifstream in(summary);
  bool in_table = false;
  for (std::string line; std::getline(in, line);) {
    if (line.find("syscall") != std::string::npos && line.find("calls") != std::string::npos) {
      in_table = true;
      continue;
    }
    if (!in_table || line.rfind("---", 0) == 0) continue;
    std::istringstream fields(line);
    std::vector<std::string> tokens;
    for (std::string token; fields >> token;) tokens.push_back(token);
    if (tokens.size() < 5 || tokens.back() == "total") continue;
    CallCount& count = counts[tokens.back()];
    count.calls += std::stod(tokens[3]);
    if (tokens.size() >= 6) count.errors += std::stod(tokens[4]);
  }
  return counts;
}

}  // namespace

bool CountSystemCalls(const std::vector<std::string>& command, const fs::path& summary,
                      CallCounts& counts) {
  std::vector<std::string> traced{Tool("strace"), "-f", "-c", "-o", summary.string()};
  traced.insert(traced.end(), command.begin(), command.end());
  RemoveTree(summary);
  if (RunChild(traced).status != 0) return false;
  counts = ReadSummary(summary);
  return !counts.empty();
}

CallCounts PerUnit(const CallCounts& full, const CallCounts& baseline, double units) {
  CallCounts per_unit;
  for (const auto& [name, count] : full) {
    CallCount difference = count;
    if (auto it = baseline.find(name); it != baseline.end()) {
      difference.calls -= it->second.calls;
      difference.errors -= it->second.errors;
    }
    if (difference.calls <= 0) continue;
    per_unit[name] = {difference.calls / units, std::max(0.0, difference.errors) / units};
  }
  return per_unit;
}

double TotalCalls(const CallCounts& counts) {
  double total = 0;
  for (const auto& entry : counts) total += entry.second.calls;
  return total;
}

std::string LargestCalls(const CallCounts& counts, std::size_t shown) {
  std::vector<std::pair<std::string, CallCount>> sorted(counts.begin(), counts.end());
  std::sort(sorted.begin(), sorted.end(),
            [](const auto& a, const auto& b) { return a.second.calls > b.second.calls; });
  std::string text;
  for (std::size_t i = 0; i < sorted.size() && i < shown; ++i) {
    if (!text.empty()) text += ", ";
    text += sorted[i].first + " " + Fixed(sorted[i].second.calls, 1);
    if (sorted[i].second.errors > 0) text += " (" + Fixed(sorted[i].second.errors, 1) + " failing)";
  }
  return text;
}

}  // namespace einricht::bench
