// Host errors turned into DOS result codes, and what the failed operation changes about them.
#include "platform/host/files/host_errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace einricht::testing {
namespace {

// These are the codes when no operation is named; several errors share one, as EACCES, EPERM,
// ENOTEMPTY and EEXIST all give 5.
TEST(DosCodes, HostErrorsMapToTheCodesTheProgramKnows) {
  const std::pair<int, int> cases[] = {
      {0, 0},           {ENOENT, 2},   {ENOTDIR, 3},   {EMFILE, 4},      {ENFILE, 4},
      {EACCES, 5},      {EPERM, 5},    {ENOTEMPTY, 5}, {EEXIST, 5},      {EBADF, 6},
      {ENOSPC, 101},    {EDQUOT, 101}, {EFBIG, 101},   {EROFS, 150},     {ENXIO, 152},
      {ENOMEDIUM, 152}, {EIO, 162},    {EXDEV, 17},    {EOVERFLOW, 162},
  };
  for (auto [error, code] : cases) EXPECT_EQ(DosCodeFromErrno(HostError{error}), code) << error;
}

// The same error can give different codes: EIO is 162 by itself, 161 for a read and 160 for a
// write, while ENOENT is 2 for a create, 3 for a directory listing and 152 for a drive's root.
TEST(DosCodes, TheFailedOperationGivesSomeErrorsACodeOfItsOwn) {
  using Op = HostOperation;
  struct Case {
    Op operation;
    int error;
    int code;
  };
  // Some rows repeat the code expected without an operation, such as ENOSPC as 101 or EMFILE as 4,
  // so that an operation's own codes don't swallow the rest. Error 0 must stay 0 even for
  // kStartProgram.
  const Case cases[] = {
      {Op::kRead, EIO, 161},
      {Op::kRead, ENOSPC, 101},
      {Op::kWrite, EIO, 160},
      {Op::kWrite, ENOSPC, 101},
      {Op::kCreate, ELOOP, 5},
      {Op::kCreate, ENOENT, 2},
      {Op::kListDirectory, ENOENT, 3},
      {Op::kListDirectory, EIO, 162},
      {Op::kEnterDirectory, EMFILE, 4},
      {Op::kEnterDirectory, ELOOP, 3},
      {Op::kEnterDirectory, EXDEV, 3},
      {Op::kOpenDriveRoot, ENFILE, 4},
      {Op::kOpenDriveRoot, ENOENT, 152},
      {Op::kStartProgram, ENOENT, 5},  // a missing interpreter: the file was there
      {Op::kStartProgram, ENOMEM, 8},
      {Op::kStartProgram, ENOEXEC, 5},
      {Op::kStartProgram, EACCES, 5},
      {Op::kStartProgram, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DosCodeFromErrno(HostError{c.error}, c.operation), c.code)
        << static_cast<int>(c.operation) << " " << std::strerror(c.error);
  }
}

}  // namespace
}  // namespace einricht::testing
