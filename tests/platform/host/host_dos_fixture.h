// A fresh temporary root with drives A and C as host directories, and a HostDos over them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/host_dos.h"
#include "platform/trace.h"
#include "support/host_files.h"

namespace einricht::testing {

// Puts a HostDos within a test's reach from both sides. SetUp makes only the directories, so a
// test calls one of the MakeDos functions before dos(), Search or the ThroughDos helpers, which
// all use dos_. Host, Write and Read go past DOS to the files below root_, so a test can change
// one side and check the other. Each new HostDos in a test works on the same root_ and trace_ as
// the one before.
class HostDosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(root_ / "A");
    std::filesystem::create_directories(root_ / "C");
  }
  void TearDown() override { dos_.reset(); }

  DriveTable Drives() const {
    DriveTable drives;
    drives.Map('A', root_ / "A");
    drives.Map('C', root_ / "C");
    return drives;
  }
  HostDos& MakeDos(HostDosOptions options = {}, ChildTerminal* terminal = nullptr) {
    return MakeDos(Drives(), std::move(options), terminal);
  }
  HostDos& MakeDos(DriveTable drives, HostDosOptions options = {},
                   ChildTerminal* terminal = nullptr) {
    // An empty start directory means the root of C here; a test that sets its own keeps it.
    if (options.start_directory.empty()) options.start_directory = "C:\\";
    // The old instance ends before the new one is built. Assigning alone would build the second
    // while the first still lived, both over the same trace_ and files.
    dos_.reset();
    dos_ = std::make_unique<HostDos>(std::move(drives), std::move(options), trace_, terminal);
    return *dos_;
  }
  // A HostDos whose files written aside are named from the start, or unnamed where possible.
  HostDos& MakeDosWithTemporaries(bool named) {
    HostDosOptions options;
    options.named_temporaries = named;
    return MakeDos(options);
  }
  HostDos& dos() { return *dos_; }

  std::filesystem::path Host(const std::string& relative) const { return root_ / relative; }
  void Write(const std::string& relative, const std::string& content) const {
    WriteHostFile(Host(relative), content);
  }
  std::string Read(const std::string& relative) const {
    return ReadHostFileOrEmpty(Host(relative));
  }
  bool SetDosAttribute(const std::string& relative, const std::string& value) const {
    return SetDosAttributes(Host(relative), value);
  }

  struct Found {
    std::string name;
    int attribute;
  };
  // Every entry a search yields, in order; `code` gets the answer of the first call.
  std::vector<Found> Search(std::string_view pattern, std::uint8_t mask, int* code = nullptr) {
    std::vector<Found> found;
    DirectorySearch search;
    int answer = dos_->FindFirst(pattern, mask, search);
    // Only the first answer is passed on, which tells a missing directory (3) from a search
    // without a match (18).
    if (code) *code = answer;
    while (answer == 0) {
      found.push_back({search.entry.name, search.entry.attribute});
      answer = dos_->FindNext(search);
    }
    return found;
  }
  std::vector<std::string> NamesOf(std::string_view pattern, std::uint8_t mask) {
    std::vector<std::string> names;
    for (const Found& f : Search(pattern, mask)) names.push_back(f.name);
    return names;
  }
  // The content of a file read through DOS, or "<code N>" when the open fails.
  std::string ReadThroughDos(std::string_view path) {
    FileHandle handle = -1;
    if (int code = dos_->OpenFile(path, 0, handle)) return "<code " + std::to_string(code) + ">";
    std::int32_t size = 0;
    EXPECT_EQ(dos_->FileSize(handle, size), 0);
    // The buffer has exactly the size DOS reported, so the read below must fill it whole to answer
    // 0.
    std::string content(static_cast<std::size_t>(size), '\0');
    EXPECT_EQ(dos_->ReadFile(handle, content.data(), static_cast<std::uint32_t>(size)), 0);
    EXPECT_EQ(dos_->CloseFile(handle), 0);
    return content;
  }
  int WriteThroughDos(std::string_view path, const std::string& content,
                      CreateMode mode = CreateMode::kTruncate) {
    FileHandle handle = -1;
    if (int code = dos_->CreateFile(path, handle, mode)) return code;
    if (int code =
            dos_->WriteFile(handle, content.data(), static_cast<std::uint32_t>(content.size()))) {
      return code;
    }
    // The answer of the close is the result, so a failure that shows only then still reaches the
    // test.
    return dos_->CloseFile(handle);
  }

  // The order of these members counts: root_ takes its path from temporary_, and dos_, declared
  // last, is destroyed before the trace_ it was given.
  TemporaryDirectory temporary_{"dos"};
  const std::filesystem::path root_ = temporary_.Path();
  Trace trace_;
  std::unique_ptr<HostDos> dos_;
};

}  // namespace einricht::testing
