// The trace: one line per event (waits, bells, file system changes, child runs, the exit code),
// in order. It doubles as the installation log.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace einricht {

class Trace {
 public:
  Trace() = default;  // records in memory only
  // Appends to the file as well; each line is flushed at once so a crash keeps what happened.
  // Answers false through ok() when the file cannot be opened.
  explicit Trace(const std::string& file_path);
  ~Trace();
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

  bool ok() const { return ok_; }
  // `line` is in code page 437; the file gets it as UTF-8.
  void Record(std::string_view line);
  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  std::FILE* file_ = nullptr;
  bool ok_ = true;
  std::vector<std::string> lines_;
};

}  // namespace einricht
