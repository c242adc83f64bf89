// The text copy read from the agent's two output files: what is appended is passed on once and
// in order, a file ended is read to its length and emptied before the other is read from its
// start, and nothing beyond a file's limit is read.
#include "platform/host/engine/output_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/host/engine/channel.h"
#include "support/host_files.h"

namespace einricht {
namespace {

class DosOutputFilesTest : public ::testing::Test {
 protected:
  void Append(int file, const std::string& text) {
    std::ofstream(directory_.Path() / kOutputFileNames[file], std::ios::binary | std::ios::app)
        << text;
  }
  std::uintmax_t Size(int file) const {
    return std::filesystem::file_size(directory_.Path() / kOutputFileNames[file]);
  }
  OutputFiles::Sink Collect() {
    return [this](std::string_view text) { passed_ += text; };
  }

  testing::TemporaryDirectory directory_{"output-files"};
  std::string passed_;
};

TEST_F(DosOutputFilesTest, WhatTheAgentAppendsIsPassedOnOnceAndInOrderAcrossBothFiles) {
  OutputFiles files(directory_.Path());
  files.Drain(Collect());  // no file yet: nothing
  Append(0, "Zeile 1\r\n");
  files.Drain(Collect());
  files.Drain(Collect());
  EXPECT_EQ(passed_, "Zeile 1\r\n");
  // The agent fills file 0, writes on in file 1 and says so.
  Append(0, "Zeile 2\r\nZei");
  Append(1, "le 3\r\n");
  files.Ended(0, Size(0), Collect());
  EXPECT_EQ(Size(0), 0u);  // given back empty
  files.Drain(Collect());
  EXPECT_EQ(passed_, "Zeile 1\r\nZeile 2\r\nZeile 3\r\n");
  // File 0 written again from its start once file 1 is full.
  Append(1, "Zeile 4\r\n");
  Append(0, "Zeile 5\r\n");
  files.Ended(1, Size(1), Collect());
  files.Drain(Collect());
  EXPECT_EQ(passed_, "Zeile 1\r\nZeile 2\r\nZeile 3\r\nZeile 4\r\nZeile 5\r\n");
}

TEST_F(DosOutputFilesTest, NothingBeyondTheLengthTheAgentGaveOrTheLimitIsRead) {
  OutputFiles files(directory_.Path());
  // A program that writes to the private drive itself adds bytes the agent never wrote.
  Append(0, std::string(kOutputFileLimit, 'a') + "b");
  files.Drain(Collect());
  EXPECT_EQ(passed_, std::string(kOutputFileLimit, 'a'));
  passed_.clear();
  Append(1, "ok");
  files.Ended(0, kOutputFileLimit, Collect());
  Append(1, "!");
  files.Drain(Collect());
  EXPECT_EQ(passed_, "ok!");
  // An end of a file not in use changes nothing.
  files.Ended(0, 10, Collect());
  files.Drain(Collect());
  EXPECT_EQ(passed_, "ok!");
}

}  // namespace
}  // namespace einricht
