// The check before a DOS program's start: MZ headers as DOS's loader reads them, and .COM images
// by their length.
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
// of them the header, and `relocations` entries of a table at `table`.
std::string Executable(std::size_t file_size, unsigned image_size, unsigned header_paragraphs = 2,
                       unsigned relocations = 0, const char* signature = "MZ",
                       unsigned table = 0x1C) {
  std::string bytes(file_size, '\0');
  bytes.replace(0, 2, signature);
  PutWord(bytes, 2, image_size % 512);
  PutWord(bytes, 4, (image_size + 511) / 512);
  PutWord(bytes, 6, relocations);
  PutWord(bytes, 8, header_paragraphs);
  PutWord(bytes, 24, table);
  return bytes;
}

// What DOS's loader refuses, and a file with nothing of a load image, are not run; what it
// loads is, however odd its header.
TEST(DosProgramCheckTest, WhatDosLoadsIsRunAndWhatItRefusesIsNot) {
  std::string whole_pages = Executable(1024, 1024);
  PutWord(whole_pages, 2, 0);  // 0: the last page is full
  std::string last_page_600 = Executable(1024, 1024);
  PutWord(last_page_600, 2, 600);
  std::string too_much_extra = Executable(380, 380);
  PutWord(too_much_extra, 10, 0xA000);  // 640 KB beyond the image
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
      // The loader reads the pages the header names, and a short read at the file's end is no
      // fault; nor is the last page's count its concern.
      {"a file 351 bytes short of its last page", Executable(400, 751), true},
      {"a last page of 600 bytes", last_page_600, true},
      {"a header shorter than its fixed part", Executable(380, 380, 1), true},
      // It seeks to the relocation table wherever it lies in the file.
      {"relocations beyond the header", Executable(380, 380, 2, 2), true},
      {"a relocation table behind the image", Executable(400, 380, 2, 4, "MZ", 380), true},
      {"a relocation table beyond the file", Executable(400, 380, 2, 6, "MZ", 380), false},
      {"a header cut off", std::string("MZ\x01", 3), false},
      {"a file ending in its header", Executable(40, 380, 3), false},
      {"a file ending with its header", Executable(384, 500, 24), false},
      {"a header alone", std::string("MZ") + std::string(26, '\0'), false},
      {"no pages", Executable(380, 0), false},
      {"a header as long as its pages", Executable(1024, 512, 32), false},
      {"a load image larger than memory", Executable(380, 640 * 1024), false},
      {"more extra memory than there is", too_much_extra, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsRunnableDosProgram(c.bytes.substr(0, kDosHeaderBytes), c.bytes.size()), c.runnable)
        << c.name;
  }
  // Our own programs pass.
  if (MissingForDosTests().empty()) {
    for (const char* name : {"ARCHIVE.EXE", "LEVEL3.COM", "NOTHING.COM", "ANLAGE.COM",
                             "SHORTEND.EXE", "PAGE600.EXE", "RELOCEND.EXE"}) {
      const std::string program = DosProgram(name);
      EXPECT_TRUE(IsRunnableDosProgram(program.substr(0, kDosHeaderBytes), program.size())) << name;
    }
  }
}

}  // namespace
}  // namespace einricht::testing
