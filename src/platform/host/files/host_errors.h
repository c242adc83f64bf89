// The one place where host errors (errno) become the DOS result codes the program knows.
#pragma once

#include <cerrno>

namespace einricht {

// An errno carried from the host call that set it: a type of its own, so that it is never
// taken for a DOS result code. 0 is no error.
struct [[nodiscard]] HostError {
  int number = 0;
  explicit operator bool() const { return number != 0; }
};

// errno as the host call that just failed left it.
inline HostError LastHostError() {
  return HostError{errno};
}

// What the failed host call was doing, where that gives an errno another DOS code.
enum class HostOperation {
  kAny,             // each errno's own code
  kRead,            // EIO is a read fault (161)
  kWrite,           // EIO is a write fault (160)
  kCreate,          // ELOOP, a link in the new file's place, is access denied (5)
  kListDirectory,   // ENOENT, the directory gone, is path not found (3)
  kEnterDirectory,  // path not found (3), unless no descriptor is left (4)
  kOpenDriveRoot,   // drive not ready (152), unless no descriptor is left (4)
  kStartProgram,    // too little memory (8), else it cannot be started (5), ENOENT too
};

// The DOS result code of a host error; no error is 0. A full disk is the file layer's 101;
// errors without a DOS counterpart are 162.
int DosCodeFromErrno(HostError error, HostOperation operation = HostOperation::kAny);

}  // namespace einricht
