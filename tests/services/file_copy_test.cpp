// Copying one file: the passes through the heap buffer, the progress row, and each failure's
// line on the cleared screen.
#include "services/file_copy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "services/endings.h"
#include "services/recording_dos.h"
#include "shared/cursor.h"
#include "support/dos_wrapper.h"
#include "support/test_world.h"

namespace einricht {
namespace {

using testing::RecordingDos;
using testing::TestWorld;
using testing::WorldOptions;

// Copies files between two test drives with CopyOneFile and checks the bytes, the read sizes, the
// progress row and what remains after a failure. RecordingDos notes the requests passing through,
// while FaultInjectingDos makes one numbered operation fail. FirstOperation finds that number in a
// trial copy that succeeds, so the trial and the failing run need matching files. Both wrappers
// stand in platform.dos and must be gone from there before their world ends.
std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  // i * 7 alone repeats every 256 bytes, so swapped 4096-byte chunks would look alike. The second
  // term shifts the pattern: byte 0 is 0, but byte 4096 is 28672 + 16, which leaves 16 in the low
  // byte.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

TEST(CopyOneFileTest, MovesTheFileInAsFewPassesAsTheBufferAllows) {
  struct Case {
    std::size_t size;
    std::int32_t heap_budget;
    std::vector<std::uint32_t> reads;
  };
  // The chunk is the smallest of the bytes left, the free heap and 65535. For 200000 bytes that
  // gives three full chunks and 200000 - 196605 = 3395. An empty file still makes one read of 0
  // bytes, while a file of exactly 4096 bytes is not followed by an extra empty read.
  const Case cases[] = {
      {0, Heap::kLargestHeap, {0}},
      {1, Heap::kLargestHeap, {1}},
      {65535, Heap::kLargestHeap, {65535}},
      {65536, Heap::kLargestHeap, {65535, 1}},
      {200000, Heap::kLargestHeap, {65535, 65535, 65535, 3395}},
      {10000, 4096, {4096, 4096, 1808}},
      {4096, 4096, {4096}},
      {70000, 65535, {65535, 4465}},
  };
  for (const Case& c : cases) {
    TestWorld world(WorldOptions{.keys = "", .heap_budget = c.heap_budget});
    const std::string content = Pattern(c.size);
    world.WriteFile('A', "TALVEK/PROG.EXE", content);
    // Makes the directory TALVEK exist on C:, as a copy into a missing directory ends with "Pfad
    // nicht gefunden".
    world.WriteFile('C', "TALVEK/.keep", "");
    // Declared after the world, so it is destroyed first and puts the old platform.dos back while
    // the world still lives.
    RecordingDos dos(world.dos());

    EXPECT_EQ(world.Run([] { CopyOneFile("A:\\TALVEK\\PROG.EXE", "C:\\TALVEK\\PROG.EXE"); }),
              std::nullopt)
        << c.size;
    EXPECT_EQ(dos.reads, c.reads) << "size " << c.size << " budget " << c.heap_budget;
    EXPECT_EQ(world.ReadFile('C', "TALVEK/PROG.EXE"), content) << c.size;
    // The copy buffer has been given back to the heap.
    EXPECT_EQ(world.heap().Held(), 0) << c.size;
    EXPECT_EQ(IoStatus, 0);
    EXPECT_EQ(CurrentFileName, "A:\\TALVEK\\PROG.EXE");
  }
}

TEST(CopyOneFileTest, CutsALongerDestinationAndCopiesAReadOnlySource) {
  TestWorld world;
  world.WriteFile('A', "KURZ.TXT", "neu");
  // Much longer than the new content, so a tail that was not cut off would show in the comparison.
  world.WriteFile('C', "KURZ.TXT", std::string(5000, 'x'));
  world.WriteFile('A', "FEST.DAT", "nur lesbar");
  std::filesystem::permissions(world.Drive('A') / "FEST.DAT", std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  RecordingDos dos(world.dos());

  EXPECT_EQ(world.Run([] {
    CopyOneFile("A:\\KURZ.TXT", "C:\\KURZ.TXT");
    CopyOneFile("A:\\FEST.DAT", "C:\\FEST.DAT");
  }),
            std::nullopt);
  EXPECT_EQ(world.ReadFile('C', "KURZ.TXT"), "neu");
  EXPECT_EQ(world.ReadFile('C', "FEST.DAT"), "nur lesbar");
  // Two entries for two copies: the sources are opened with mode 0, which is read access and works
  // on a read-only file. The destinations do not come through OpenFile.
  EXPECT_EQ(dos.open_modes, (std::vector<std::uint8_t>{0, 0}));
  const auto perms = std::filesystem::status(world.Drive('C') / "FEST.DAT").permissions();
  // The write protection of the source is not carried over to the copy.
  EXPECT_NE(perms & std::filesystem::perms::owner_write, std::filesystem::perms::none);
}

TEST(CopyOneFileTest, ProgressRowShowsOnlyTheCurrentSource) {
  TestWorld world;
  // Longer than 72 characters: "Kopiere " and the path run on into row 21.
  const std::string directory =
      "A:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGGG";
  // The path has 74 characters and "Kopiere " adds 8. Of these 82, row 20 takes 80 and row 21 the
  // last two, "AT".
  const std::string long_source = directory + "\\LANG.DAT";
  ASSERT_GT(long_source.size(), 72u);
  world.WriteFile('A', "AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFFFF/GGGGGGGG/LANG.DAT",
                  "1");
  world.WriteFile('A', "K.DAT", "2");
  platform.console->MoveCursor(1, 20);
  platform.console->Write(std::string(80, '#'));

  EXPECT_EQ(world.Run([&] { CopyOneFile(long_source, "C:\\LANG.DAT"); }), std::nullopt);
  EXPECT_EQ(world.RowText(20), ("Kopiere " + long_source).substr(0, 80));
  EXPECT_EQ(world.RowText(21), ("Kopiere " + long_source).substr(80));

  EXPECT_EQ(world.Run([] { CopyOneFile("A:\\K.DAT", "C:\\K.DAT"); }), std::nullopt);
  // The short name follows a full row, so this holds only if the row is blanked before it is
  // written again.
  EXPECT_EQ(world.RowText(20), "Kopiere A:\\K.DAT");
}

// The position (from 1) of the first operation of that name in a copy that does not fail.
int FirstOperation(const std::string& name) {
  // Uses a world of its own, so call it before the calling test sets up its world and its wrapper.
  TestWorld world;
  world.WriteFile('A', "TALVEK/PROG.EXE", "Inhalt");
  world.WriteFile('C', "TALVEK/.keep", "");
  // Position 0 matches no operation, since counting starts at 1; the wrapper then merely lists
  // what is called.
  FaultInjectingDos counting(world.dos(), 0, 0);
  platform.dos = &counting;
  world.Run([] { CopyOneFile("A:\\TALVEK\\PROG.EXE", "C:\\TALVEK\\PROG.EXE"); });
  platform.dos = &world.dos();
  const auto& operations = counting.Operations();
  for (std::size_t i = 0; i < operations.size(); ++i)
    if (operations[i] == name) return static_cast<int>(i) + 1;
  // An operation that never occurs gives 0, which would inject no fault at all. The table test
  // below asserts a positive number for that reason.
  return 0;
}

TEST(CopyOneFileTest, EachFailureEndsWithItsLineAndTheCursorRestored) {
  struct Case {
    const char* source;
    const char* destination;
    const char* operation;  // to fail, or null
    int code;
    const char* line;  // UTF-8
  };
  const Case cases[] = {
      {"A:\\FEHLT.EXE", "C:\\TALVEK\\PROG.EXE", nullptr, 0,
       "Fehler:Datei nicht gefunden:A:\\FEHLT.EXE"},
      {"A:\\TALVEK\\PROG.EXE", "C:\\FEHLT\\PROG.EXE", nullptr, 0, "Fehler:Pfad nicht gefunden"},
      {"A:\\TALVEK\\PROG.EXE", "C:\\TALVEK\\PROG.EXE", "WriteFile", 101,
       "Fehler:Platten Schreib Fehler (Medium voll?)"},
      {"A:\\TALVEK\\PROG.EXE", "C:\\TALVEK\\PROG.EXE", "ReadFile", 152,
       "Fehler:Laufwerk nicht bereit"},
      {"A:\\TALVEK\\PROG.EXE", "C:\\TALVEK\\PROG.EXE", "CreateFile", 150,
       "Fehler:Diskette ist schreibgeschützt"},
      // Code 2 names the file of the step that failed.
      {"A:\\TALVEK\\PROG.EXE", "C:\\TALVEK\\PROG.EXE", "ReadFile", 2,
       "Fehler:Datei nicht gefunden:A:\\TALVEK\\PROG.EXE"},
      {"A:\\TALVEK\\PROG.EXE", "C:\\TALVEK\\PROG.EXE", "CloseFile", 2,
       "Fehler:Datei nicht gefunden:C:\\TALVEK\\PROG.EXE"},
      // A source of 2 GiB or more, which no 32-bit size holds, is named too.
      {"A:\\TALVEK\\PROG.EXE", "C:\\TALVEK\\PROG.EXE", "FileSize", 107,
       "Fehler:Datei zu groß (ab 2 GB):A:\\TALVEK\\PROG.EXE"},
  };
  for (const Case& c : cases) {
    // The first two cases need no injected fault: the missing source or directory makes the copy
    // fail by itself, and position 0 leaves the wrapper passive.
    const int fail_at = c.operation ? FirstOperation(c.operation) : 0;
    ASSERT_TRUE(!c.operation || fail_at > 0) << c.operation;
    TestWorld world;
    world.WriteFile('A', "TALVEK/PROG.EXE", "Inhalt");
    world.WriteFile('C', "TALVEK/.keep", "");
    world.bios().SetCursorShape({6, 7});
    // Saved while the visible shape {6, 7} is still set; this is what the ending must bring back
    // after HideCursor.
    SaveCursorShape();
    HideCursor();
    FaultInjectingDos faulty(world.dos(), fail_at, c.code);
    platform.dos = &faulty;

    EXPECT_EQ(world.Run([&] { CopyOneFile(c.source, c.destination); }), kExitFailed) << c.line;
    // Taken out before the wrapper goes out of scope at the end of this pass.
    platform.dos = &world.dos();
    EXPECT_EQ(world.RowText(1), c.line);
    EXPECT_EQ(world.RowText(2), "") << c.line;
    EXPECT_EQ(world.bios().ReadCursorShape(), (CursorShape{6, 7})) << c.line;
  }
}

// The new content must not touch the old destination until it has been written completely. A write
// that fails with 101 therefore leaves the earlier file as it was, or no file if there was none.
TEST(CopyOneFileTest, AFullDiskKeepsTheOldDestinationAndLeavesNoHalfFile) {
  const int write_at = FirstOperation("WriteFile");
  for (const bool old_version : {true, false}) {
    TestWorld world;
    world.WriteFile('A', "TALVEK/PROG.EXE", "Inhalt");
    world.WriteFile('C', "TALVEK/.keep", "");
    if (old_version) world.WriteFile('C', "TALVEK/PROG.EXE", "alte Fassung");
    FaultInjectingDos full(world.dos(), write_at, 101);
    platform.dos = &full;
    EXPECT_EQ(world.Run([] { CopyOneFile("A:\\TALVEK\\PROG.EXE", "C:\\TALVEK\\PROG.EXE"); }),
              kExitFailed);
    platform.dos = &world.dos();
    world.EndPlatform();  // as the program's end: files left open are dropped
    if (old_version) {
      EXPECT_EQ(world.ReadFile('C', "TALVEK/PROG.EXE"), "alte Fassung");
    } else {
      EXPECT_FALSE(world.ReadFile('C', "TALVEK/PROG.EXE").has_value());
    }
    // Counts directory entries to find leftovers under whatever name: .keep is there in both
    // passes and PROG.EXE joins it when an old version existed. One more entry would be a partial
    // file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(world.Drive('C') / "TALVEK"),
                            std::filesystem::directory_iterator{}),
              old_version ? 2 : 1)
        << old_version;
  }
}

// The keyboard is looked at between chunks: a Ctrl-C typed during the copy is the user's cancel
// and keeps the old destination; any other key waits for the next read.
TEST(CopyOneFileTest, ACancelTypedDuringTheCopyEndsItAndOtherKeysWait) {
  for (const bool cancel : {true, false}) {
    // The keys after <ahead> are already waiting while the copy runs. 200000 bytes take four
    // chunks, so there are gaps in which the keyboard is looked at.
    TestWorld world(WorldOptions{.keys = cancel ? "<ahead> <Ctrl-C>" : "<ahead> \"x\""});
    world.WriteFile('A', "TALVEK/PROG.EXE", Pattern(200000));
    world.WriteFile('C', "TALVEK/PROG.EXE", "alte Fassung");
    RecordingDos dos(world.dos());
    const std::optional<int> ended =
        world.Run([] { CopyOneFile("A:\\TALVEK\\PROG.EXE", "C:\\TALVEK\\PROG.EXE"); });
    if (cancel) {
      EXPECT_EQ(ended, kExitCancelled);
      // The first chunk is read before the keyboard is checked, so even a cancel that is already
      // waiting allows one read.
      EXPECT_EQ(dos.reads.size(), 1u) << "nothing is copied after the first chunk";
      EXPECT_EQ(world.RowText(1), "Die Installation wurde durch den Benutzer abgebrochen!");
    } else {
      EXPECT_EQ(ended, std::nullopt);
      // The look at the keyboard must not swallow an ordinary key; it is still there for the next
      // reader.
      EXPECT_EQ(platform.console->ReadKey(), 'x');
    }
    // Has to come before the directory is examined, because files left open by the cancelled copy
    // are dropped here.
    world.EndPlatform();
    EXPECT_EQ(world.ReadFile('C', "TALVEK/PROG.EXE"), cancel ? "alte Fassung" : Pattern(200000));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(world.Drive('C') / "TALVEK"),
                            std::filesystem::directory_iterator{}),
              1)
        << "nothing written aside is left";
  }
}

TEST(CopyOneFileTest, NoFreeMemoryEndsWithAMessageInsteadOfLoopingForever) {
  // With no free heap the chunk size would be 0, and a loop that waits for the remaining bytes to
  // run out would make no progress.
  TestWorld world(WorldOptions{.keys = "", .heap_budget = 0});
  world.WriteFile('A', "PROG.EXE", "Inhalt");
  EXPECT_EQ(world.Run([] { CopyOneFile("A:\\PROG.EXE", "C:\\PROG.EXE"); }), kExitFailed);
  EXPECT_EQ(world.RowText(1), "Fehler:Kein Speicher für den Kopierpuffer frei");
  // The copy ends without leaving an empty destination behind.
  EXPECT_FALSE(world.ReadFile('C', "PROG.EXE").has_value());
}

}  // namespace
}  // namespace einricht
