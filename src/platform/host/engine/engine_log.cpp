// The DOS engine's log, drained by a thread of its own and cut to its last bytes.
#include "platform/host/engine/engine_log.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>

namespace einricht {

EngineLog::~EngineLog() {
  stop_ = true;
  if (drain_.joinable()) drain_.join();
}

int EngineLog::Open() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return -1;
  read_ = Descriptor(ends[0]);
  write_ = Descriptor(ends[1]);
  return write_.Get();
}

void EngineLog::Started() {
  write_ = Descriptor();
  if (read_) drain_ = std::thread([this] { Drain(); });
}

void EngineLog::Drain() {
  std::array<char, 65536> bytes;
  while (!stop_ && std::chrono::steady_clock::now().time_since_epoch().count() < until_) {
    pollfd readable{read_.Get(), POLLIN, 0};
    if (::poll(&readable, 1, 100) <= 0) continue;
    const ssize_t got = ::read(read_.Get(), bytes.data(), bytes.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    kept_.append(bytes.data(), static_cast<std::size_t>(got));
    if (kept_.size() > 2 * kKept) kept_.erase(0, kept_.size() - kKept);
  }
}

std::string EngineLog::Drained() {
  if (drain_.joinable()) {
    // What has ended has closed its end; anything left that still holds one is not waited for.
    until_ =
        (std::chrono::steady_clock::now() + std::chrono::seconds(1)).time_since_epoch().count();
    drain_.join();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  return kept_.size() > kKept ? kept_.substr(kept_.size() - kKept) : kept_;
}

}  // namespace einricht
