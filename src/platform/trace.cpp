// The trace of events, written as they happen.
#include "platform/trace.h"

#include "platform/cp437.h"

namespace einricht {

Trace::Trace(const std::string& file_path) {
  file_ = std::fopen(file_path.c_str(), "w");
  ok_ = file_ != nullptr;
}

Trace::~Trace() {
  if (file_) std::fclose(file_);
}

void Trace::Record(std::string_view line) {
  lines_.emplace_back(line);
  if (!file_) return;
  std::string text = Cp437ToUtf8(line);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), file_);
  std::fflush(file_);
}

}  // namespace einricht
