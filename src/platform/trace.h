// The trace: one line per event (waits, bells, file system changes, child runs, the exit code),
// in order. It doubles as the installation log.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/output_file.h"
#include "platform/result.h"

namespace einricht {

class Trace {
 public:
  Trace() = default;  // records in memory only
  // Writes to the file (`-`: standard output) as well; each line is handed over at once so a
  // crash keeps what happened. Answers false through ok() when the file cannot be opened.
  explicit Trace(const std::string& file_path);
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

  bool ok() const { return ok_; }
  // Why the file could not be opened.
  const std::string& OpenFailure() const { return open_failure_; }
  // `line` is in code page 437; the file gets it as UTF-8.
  void Record(std::string_view line);
  const std::vector<std::string>& Lines() const { return lines_; }
  // Closes the file; later lines stay in memory only. Fails when a line or the close did not
  // reach the file.
  Result<> CloseFile();

 private:
  std::unique_ptr<OutputFile> file_;
  bool ok_ = true;
  std::string open_failure_;
  std::vector<std::string> lines_;
};

}  // namespace einricht
