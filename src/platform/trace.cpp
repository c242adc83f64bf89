// The trace of events, written as they happen.
#include "platform/trace.h"

#include "platform/text/cp437.h"

namespace einricht {

Trace::Trace(const std::string& file_path) {
  file_ = OutputFile::Open(file_path, open_failure_);
  ok_ = file_ != nullptr;
}

void Trace::Record(std::string_view line) {
  lines_.emplace_back(line);
  if (!file_) return;
  std::string text = Cp437ToUtf8(line);
  text += '\n';
  file_->Write(text);
}

bool Trace::CloseFile(std::string& reason) {
  return CloseOutputFile(file_, reason);
}

}  // namespace einricht
