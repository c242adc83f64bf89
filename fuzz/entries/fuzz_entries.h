// The entry of each fuzz target: libFuzzer calls it for every input, and the normal test suite
// replays the kept corpus through it. A broken promise aborts the process.
#pragma once

#include <cstddef>
#include <cstdint>

namespace einricht::fuzz {

// A font archive in a compact form (see font_archive_entry.cpp), checked and extracted.
int FuzzFontArchive(const std::uint8_t* data, std::size_t size);
// ANLAGE.DAT and PRI_FLAG.DAT of any size and content, loaded.
int FuzzDataFiles(const std::uint8_t* data, std::size_t size);
// Key script text, parsed.
int FuzzKeyScript(const std::uint8_t* data, std::size_t size);
// Answers file text, parsed, and the keys of what it answers typed at every question.
int FuzzAnswers(const std::uint8_t* data, std::size_t size);
// The path dialog or the printer selection driven by the input as keys.
int FuzzDialogs(const std::uint8_t* data, std::size_t size);
// Any bytes as a FAT image, parsed and read through.
int FuzzFatImage(const std::uint8_t* data, std::size_t size);
// Any bytes as an archived diskette image (ImageDisk, TeleDisk, CopyQM...), converted through
// libdsk in its confined child and read through.
int FuzzArchivedImage(const std::uint8_t* data, std::size_t size);
// Any bytes as what the DOS agent sends, decoded and mirrored into a screen model.
int FuzzDosChannel(const std::uint8_t* data, std::size_t size);

}  // namespace einricht::fuzz
