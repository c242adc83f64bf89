// Host errors (errno) to DOS result codes.
#include "platform/host/files/host_errors.h"

#include "platform/dos_codes.h"

namespace einricht {

namespace {

int CommonCode(int error_number) {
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

bool OutOfDescriptors(int error_number) {
  return error_number == EMFILE || error_number == ENFILE;
}

}  // namespace

int DosCodeFromErrno(HostError error, HostOperation operation) {
  const int number = error.number;
  if (number == 0) return 0;
  switch (operation) {
    case HostOperation::kAny:
      break;
    case HostOperation::kRead:
      if (number == EIO) return kReadFault;
      break;
    case HostOperation::kWrite:
      if (number == EIO) return kWriteFault;
      break;
    case HostOperation::kCreate:
      if (number == ELOOP) return kAccessDenied;
      break;
    case HostOperation::kListDirectory:
      if (number == ENOENT) return kPathNotFound;
      break;
    case HostOperation::kEnterDirectory:
      // Whatever took a directory's place since it was listed (a link leading out, a file) is no
      // directory.
      return OutOfDescriptors(number) ? kTooManyOpenFiles : kPathNotFound;
    case HostOperation::kOpenDriveRoot:
      return OutOfDescriptors(number) ? kTooManyOpenFiles : kDriveNotReady;
    case HostOperation::kStartProgram:
      // The program file was there when its start was tried: ENOENT too (a missing interpreter
      // or loader) is a program that cannot be run, never a missing one.
      if (number == ENOMEM) return kNotEnoughMemory;
      return kAccessDenied;
  }
  return CommonCode(number);
}

}  // namespace einricht
