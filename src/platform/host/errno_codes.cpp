// Host errors (errno) to DOS result codes.
#include "platform/host/errno_codes.h"

#include <cerrno>

#include "platform/dos_codes.h"

namespace einricht {

// One switch turns an errno value into a DOS result code and keeps no state. Several host errors
// share a code, so the result does not tell which one occurred: ENOTDIR, ENAMETOOLONG and ELOOP
// all come out as kPathNotFound.
int DosCodeFromErrno(int error_number) {
  switch (error_number) {
    case 0:
      return 0;
    case EINVAL:
      return kInvalidFunction;
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EEXIST:
    case ENOTEMPTY:
    case EISDIR:
    case EBUSY:
    case ETXTBSY:
      return kAccessDenied;
    case EBADF:
      return kBadHandle;
    case ENOMEM:
      return kNotEnoughMemory;
    case EXDEV:
      return kNotSameDevice;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kShortWrite;
    case EROFS:
      return kWriteProtected;
    // Errors of network mounts stand beside those of absent devices, so an unreachable server
    // looks like an empty drive.
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
    case ESTALE:
    case ENOTCONN:
    case ETIMEDOUT:
    case EHOSTDOWN:
    case EHOSTUNREACH:
      return kDriveNotReady;
    default:
      return kHardwareFault;
  }
}

}  // namespace einricht
