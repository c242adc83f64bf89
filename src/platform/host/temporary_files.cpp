#include "platform/host/temporary_files.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace einricht {
namespace {

// Plain data a signal handler may read: a slot is filled before it is marked used.
constexpr int kSlots = 16;  // open files written aside at one time; the program holds one
constexpr std::size_t kPathBytes = 4096;
char paths[kSlots][kPathBytes];
volatile sig_atomic_t used[kSlots];

constexpr int kEndingSignals[] = {SIGTERM, SIGHUP};
struct sigaction previous[NSIG];
bool handlers_installed = false;

void OnEndingSignal(int signal_number) {
  RemoveTemporaryFilesNow();
  // Then as before: the terminal's handler, or the default end.
  sigaction(signal_number, &previous[signal_number], nullptr);
  raise(signal_number);
}

void InstallHandlers() {
  handlers_installed = true;
  for (int signal_number : kEndingSignals) {
    struct sigaction old {};
    sigaction(signal_number, nullptr, &old);
    if (old.sa_handler == SIG_IGN) continue;  // ignored by whoever started us: stays so
    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, &previous[signal_number]);
  }
}

}  // namespace

void RegisterTemporaryFile(const std::filesystem::path& path) {
  if (!handlers_installed) InstallHandlers();
  const std::string& text = path.native();
  if (text.size() >= kPathBytes) return;
  for (int slot = 0; slot < kSlots; ++slot) {
    if (used[slot]) continue;
    std::memcpy(paths[slot], text.c_str(), text.size() + 1);
    used[slot] = 1;
    return;
  }
}

void ForgetTemporaryFile(const std::filesystem::path& path) {
  for (int slot = 0; slot < kSlots; ++slot)
    if (used[slot] && path.native() == paths[slot]) used[slot] = 0;
}

void RemoveTemporaryFilesNow() {
  const int saved_errno = errno;
  for (int slot = 0; slot < kSlots; ++slot)
    if (used[slot]) unlink(paths[slot]);
  // A private directory goes once the files in it are gone.
  for (int slot = 0; slot < kSlots; ++slot)
    if (used[slot]) rmdir(paths[slot]);
  errno = saved_errno;
}

}  // namespace einricht
