// Chunked copies moved inside the kernel in whole units: each chunk also moves the bytes up to
// the next unit boundary, so the destination's pages are made as one large copy makes them.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>

#include "platform/host/files/host_errors.h"

namespace einricht {

// A copy between two descriptors in progress. The descriptors' own positions stay where the run
// began; the positions a chunk-by-chunk copy would have left are kept here until it is settled.
// Meant for a destination no one else sees (an unnamed file written aside): the bytes moved
// ahead of the chunks are dropped at the settling if no chunk came to cover them.
struct CopyRun {
  int source = -1;
  int destination = -1;
  off_t source_position = 0;
  off_t position = 0;  // in the destination
  off_t moved_to = 0;  // the destination holds the source's bytes up to here
  off_t size = 0;      // the destination's size after the chunks so far
};

// Takes the descriptors' positions and the destination's size.
HostError StartCopyRun(int source, int destination, CopyRun& run);

// Moves the next `count` bytes and answers how many of them were moved: fewer where the source
// ended or the kernel refused or failed, and the run's positions stand after those.
std::uint32_t MoveChunk(CopyRun& run, std::uint32_t count);

// Leaves the descriptors as the chunks alone would have (positions, size) and ends the run.
// Nothing to do without a run.
HostError SettleCopyRun(std::optional<CopyRun>& run);

}  // namespace einricht
