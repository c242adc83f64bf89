// The two output files of a DOS machine, read as the agent writes them.
#include "platform/host/engine/output_files.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/host/engine/channel.h"
#include "platform/host/files/descriptors.h"

namespace einricht {

OutputFiles::OutputFiles(std::filesystem::path directory)
    : directory_(std::move(directory)), inotify_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  if (inotify_ && ::inotify_add_watch(inotify_.Get(), directory_.c_str(), IN_MODIFY) < 0)
    inotify_ = Descriptor();
}

// Never beyond the limit, whatever a program did to the file: what lies further is none of the
// agent's.
void OutputFiles::Read(int file, std::size_t until, const Sink& sink) {
  if (offset_ >= until) return;
  Descriptor in(::open((directory_ / kOutputFileNames[file]).c_str(),
                       O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!in) return;
  std::array<char, 16384> bytes;
  while (offset_ < until) {
    const std::size_t wanted = std::min(bytes.size(), until - offset_);
    const ssize_t got = ::pread(in.Get(), bytes.data(), wanted, static_cast<off_t>(offset_));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    offset_ += static_cast<std::size_t>(got);
    sink(std::string_view(bytes.data(), static_cast<std::size_t>(got)));
  }
}

void OutputFiles::Drain(const Sink& sink) {
  if (inotify_) {
    std::array<char, 4096> events;
    while (::read(inotify_.Get(), events.data(), events.size()) > 0) {
    }
  }
  Read(current_, kOutputFileLimit, sink);
}

void OutputFiles::Ended(int file, std::size_t length, const Sink& sink) {
  if (file == current_) {
    Read(current_, length, sink);
    current_ = 1 - current_;
    offset_ = 0;
  }
  // Emptied here as well, so that nothing of it is read again should the agent be slow to.
  ::truncate((directory_ / kOutputFileNames[file]).c_str(), 0);
}

}  // namespace einricht
