// The terminate handler and the report of an internal error.
#include "launch/last_resort.h"

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>

#include "platform/ending/ending_registry.h"
#include "platform/exit_codes.h"
#include "platform/terminal/plain_text.h"
#include "platform/text/printable.h"

namespace einricht {
namespace {

// Long enough for a system error with its path.
constexpr std::size_t kWhatLength = 200;

std::string ReportLine(std::string_view what) {
  return PlainText("einricht: internal error: " + Printable(what, kWhatLength) + "\n",
                   LocaleCharset());
}

void WriteToStandardError(std::string_view text) {
  while (!text.empty()) {
    ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
    if (written <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

[[noreturn]] void OnTerminate() {
  static bool entered = false;
  // Before anything that may fail: the children stopped, nothing left behind, the terminal
  // usable.
  RunEndingCleanupsNow();
  if (entered) ::_exit(kExitInternalError);
  entered = true;
  std::string what = "the program ended where it cannot go on";
  if (std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& exception) {
      what = exception.what();
    } catch (...) {
      what = "an exception of unknown type";
    }
  }
  WriteToStandardError(ReportLine(what));
  ::_exit(kExitInternalError);
}

}  // namespace

void InstallLastResort() {
  std::set_terminate(OnTerminate);
}

int ReportInternalError(std::string_view what) {
  RunEndingCleanupsNow();
  std::fflush(stdout);
  WriteToStandardError(ReportLine(what));
  return kExitInternalError;
}

}  // namespace einricht
