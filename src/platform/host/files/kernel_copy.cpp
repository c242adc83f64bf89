// Chunked copies moved inside the kernel in whole units.
#include "platform/host/files/kernel_copy.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host/files/host_errors.h"

namespace einricht {
namespace {

// What the kernel moves through its pipe at once and makes one page-cache folio of, when the
// destination offset is a multiple of it. Chunks of 65535 bytes miss it by one byte more each
// time; the five smaller folios each of them then makes cost half as much again.
constexpr off_t kUnit = 64 * 1024;

}  // namespace

HostError StartCopyRun(int source, int destination, CopyRun& run) {
  struct stat status;
  const off_t source_position = ::lseek(source, 0, SEEK_CUR);
  const off_t position = ::lseek(destination, 0, SEEK_CUR);
  if (source_position < 0 || position < 0 || ::fstat(destination, &status) != 0) {
    return LastHostError();
  }
  run = CopyRun{source, destination, source_position, position, position, status.st_size};
  return {};
}

std::uint32_t MoveChunk(CopyRun& run, std::uint32_t count) {
  const off_t end = run.position + count;
  // Only past the file's end: bytes of the file no chunk has reached are never overwritten.
  const bool ahead = end >= run.size;
  while (run.moved_to < end) {
    const off_t until = ahead ? (run.moved_to / kUnit + 1) * kUnit : end;
    loff_t from = run.moved_to + (run.source_position - run.position);
    loff_t to = run.moved_to;
    const ssize_t moved = ::copy_file_range(run.source, &from, run.destination, &to,
                                            static_cast<std::size_t>(until - run.moved_to), 0);
    if (moved < 0 && errno == EINTR) continue;
    if (moved <= 0) break;
    run.moved_to += moved;
  }
  const auto done =
      static_cast<std::uint32_t>(run.moved_to >= end ? count : run.moved_to - run.position);
  run.position += done;
  run.source_position += done;
  if (run.position > run.size) run.size = run.position;
  return done;
}

HostError SettleCopyRun(std::optional<CopyRun>& run) {
  if (!run) return {};
  const CopyRun settled = *run;
  run.reset();
  if (::lseek(settled.source, settled.source_position, SEEK_SET) < 0 ||
      ::lseek(settled.destination, settled.position, SEEK_SET) < 0) {
    return LastHostError();
  }
  if (settled.moved_to > settled.size && ::ftruncate(settled.destination, settled.size) != 0) {
    return LastHostError();
  }
  return {};
}

}  // namespace einricht
