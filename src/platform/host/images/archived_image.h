// Diskette images kept by preservation tools - ImageDisk, TeleDisk, CopyQM and what else libdsk
// reads - known by their content, never by their name, and turned into a raw image through
// libdsk in a confined child of its own (libdsk crashes on damaged files): a crash, a limit or
// an error is a refusal naming the format, never ours.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/images/raw_image.h"

namespace einricht {

// The archived format whose signature begins `bytes`, as the words that name a file of it ("an
// ImageDisk file"); empty for none.
std::string ArchivedFormatOf(std::string_view bytes);

// 0 with `raw` the diskette the file's bytes hold, or 152 with `why` (words that follow "...
// is") when libdsk reads no such diskette from them: this build has none, it failed, crashed
// or went beyond its limits. A file no format of ours names is tried with libdsk's own
// detection, and refused with an empty `why` when libdsk too finds no format in it.
int ConvertArchivedImage(const std::string& file, RawImage& raw, std::string& why);

}  // namespace einricht
