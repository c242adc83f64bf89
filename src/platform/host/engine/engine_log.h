// What the DOS engine and its sandbox print: drained through a pipe while they run, of which
// the last 64 KiB are kept (their complaints, why a start failed); nothing grows on disk or in
// memory however much a DOS program makes the engine print.
#pragma once

#include <atomic>
#include <chrono>
#include <limits>
#include <mutex>
#include <string>
#include <thread>

#include "platform/host/files/descriptors.h"

namespace einricht {

class EngineLog {
 public:
  static constexpr std::size_t kKept = 64 * 1024;

  EngineLog() = default;
  ~EngineLog();
  EngineLog(const EngineLog&) = delete;
  EngineLog& operator=(const EngineLog&) = delete;

  // The pipe's end the engine writes to, for its start; -1 when no pipe could be made.
  int Open();
  // After the start: our copy of the writing end goes, and the draining begins.
  void Started();
  // Once everything that writes to it has ended: the last of what it printed.
  std::string Drained();

 private:
  void Drain();

  Descriptor read_;
  Descriptor write_;
  std::thread drain_;
  std::atomic<bool> stop_{false};
  // The steady clock's count after which it drains no more.
  std::atomic<std::chrono::steady_clock::rep> until_{
      std::numeric_limits<std::chrono::steady_clock::rep>::max()};
  std::mutex mutex_;
  std::string kept_;
};

}  // namespace einricht
