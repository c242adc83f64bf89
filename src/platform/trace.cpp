// The trace of events, written as they happen.
#include "platform/trace.h"

#include "platform/text/cp437.h"

namespace einricht {

Trace::Trace(const std::string& file_path) {
  Result<std::unique_ptr<OutputFile>> opened = OutputFile::Open(file_path);
  ok_ = opened.ok();
  if (opened) {
    file_ = std::move(*opened);
  } else {
    open_failure_ = opened.reason();
  }
}

// The line goes into memory first, so Lines() also holds what is recorded without an open file;
// only the file's copy is converted to UTF-8 and given a newline.
void Trace::Record(std::string_view line) {
  lines_.emplace_back(line);
  if (!file_) return;
  std::string text = Cp437ToUtf8(line);
  text += '\n';
  file_->Write(text);
}

Result<> Trace::CloseFile() {
  return CloseOutputFile(file_);
}

}  // namespace einricht
