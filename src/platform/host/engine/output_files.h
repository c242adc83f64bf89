// The text copy of a DOS machine's programs: the agent appends what they write through DOS to
// two files of its private directory in turn, and the host reads each as it grows, passes it on
// and, once the agent has moved to the other, empties it and gives it back. Neither grows
// beyond kOutputFileLimit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/host/files/descriptors.h"

namespace einricht {

class OutputFiles {
 public:
  using Sink = std::function<void(std::string_view)>;

  explicit OutputFiles(std::filesystem::path directory);

  // Passes on what the agent added to the file in use since.
  void Drain(const Sink& sink);
  // The agent ended `file` at `length` and writes the other: the rest of it is passed on and the
  // file emptied, to be given back (OutputFileFreeCommand).
  void Ended(int file, std::size_t length, const Sink& sink);
  // Readable when the private directory's files changed (-1 without inotify); Drain takes its
  // events.
  int WakeFd() const { return inotify_.Get(); }

 private:
  void Read(int file, std::size_t until, const Sink& sink);

  std::filesystem::path directory_;
  int current_ = 0;
  std::size_t offset_ = 0;
  Descriptor inotify_;
};

}  // namespace einricht
