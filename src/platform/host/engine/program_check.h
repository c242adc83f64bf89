// Whether the file of a DOS program can be run at all, decided before the engine starts: the
// engine runs an empty program and hangs on a cut-off header, as no DOS loader would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace einricht {

// How many of the file's first bytes the check reads: an MZ header's fixed part.
constexpr std::size_t kDosHeaderBytes = 28;

// An MZ (or ZM) header whose sizes fit the file (the load image within the file, the header
// within the image and shorter than it, the relocation table within the header), or else a .COM
// image of 1 to 65,280 bytes. `start`: the file's first bytes, kDosHeaderBytes of them where it has
// so many.
bool IsRunnableDosProgram(std::string_view start, std::uint64_t file_size);
// The same of the file open as `fd`, read from its start; false when it is no regular file or
// cannot be read.
bool IsRunnableDosProgramAt(int fd);

}  // namespace einricht
