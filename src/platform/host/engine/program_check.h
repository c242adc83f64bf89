// Whether the file of a DOS program can be run at all, decided before the engine starts: what
// DOS's loader refuses, and a file with nothing to run, which the engine would start and hang in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace einricht {

// How many of the file's first bytes the check reads: an MZ header's fixed part.
constexpr std::size_t kDosHeaderBytes = 28;

// As DOS's loader takes the file: with an MZ (or ZM) header, a file that holds its header and
// relocation table wherever they lie, whose load image (the header's pages less the header, the
// last page's count unused, a short read at the end allowed) holds a byte of the file and fits
// with its extra paragraphs into conventional memory; without one, a .COM image of 1 to 65,280
// bytes. `start`: the file's first bytes, kDosHeaderBytes of them where it has so many.
bool IsRunnableDosProgram(std::string_view start, std::uint64_t file_size);

}  // namespace einricht
