// The check before a DOS program's start: MZ headers whose sizes fit their file or not, and
// .COM images by their length.
#include "platform/host/engine/program_check.h"

#include <gtest/gtest.h>

#include <string>

#include "support/dos_programs.h"

namespace einricht::testing {
namespace {

void PutWord(std::string& bytes, std::size_t at, unsigned value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8);
}

// An MZ file of `file_size` bytes whose header names `image_size` bytes, `header_paragraphs`
// of them the header, and `relocations` entries of a table at 1Ch.
std::string Executable(std::size_t file_size, unsigned image_size, unsigned header_paragraphs = 2,
                       unsigned relocations = 0, const char* signature = "MZ") {
  std::string bytes(file_size, '\0');
  bytes.replace(0, 2, signature);
  PutWord(bytes, 2, image_size % 512);
  PutWord(bytes, 4, (image_size + 511) / 512);
  PutWord(bytes, 6, relocations);
  PutWord(bytes, 8, header_paragraphs);
  PutWord(bytes, 24, 0x1C);
  return bytes;
}

TEST(DosProgramCheckTest, OnlyAProgramDosCouldLoadIsRun) {
  std::string whole_pages = Executable(1024, 1024);
  PutWord(whole_pages, 2, 0);  // 0: the last page is full
  std::string bad_last_page = Executable(1024, 1024);
  PutWord(bad_last_page, 2, 512);
  struct Case {
    const char* name;
    std::string bytes;
    bool runnable;
  };
  const Case cases[] = {
      {"an empty file", "", false},
      {"a one-byte .COM", "\xC3", true},
      {"the largest .COM", std::string(65280, '\x90'), true},
      {"a .COM one byte too large", std::string(65281, '\x90'), false},
      {"an EXE", Executable(380, 380), true},
      {"ZM as well", Executable(380, 380, 2, 0, "ZM"), true},
      {"an EXE with data appended", Executable(5000, 380), true},
      {"an EXE of whole pages", whole_pages, true},
      {"an EXE with relocations in its header", Executable(380, 380, 2, 1), true},
      {"a header cut off", std::string("MZ\x01", 3), false},
      {"a header alone", std::string("MZ") + std::string(26, '\0'), false},
      {"an image longer than the file", Executable(380, 381), false},
      {"no pages", Executable(380, 0), false},
      {"a last page beyond a page", bad_last_page, false},
      {"a header as long as the image", Executable(384, 384, 24), false},
      {"a header shorter than its fixed part", Executable(380, 380, 1), false},
      {"relocations beyond the header", Executable(380, 380, 2, 2), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsRunnableDosProgram(c.bytes.substr(0, kDosHeaderBytes), c.bytes.size()), c.runnable)
        << c.name;
  }
  // Our own programs pass.
  if (MissingForDosTests().empty()) {
    for (const char* name : {"ARCHIVE.EXE", "LEVEL3.COM", "NOTHING.COM", "ANLAGE.COM"}) {
      const std::string program = DosProgram(name);
      EXPECT_TRUE(IsRunnableDosProgram(program.substr(0, kDosHeaderBytes), program.size())) << name;
    }
  }
}

}  // namespace
}  // namespace einricht::testing
