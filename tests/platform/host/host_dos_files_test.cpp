// Files and directories over host directories: read-only, result codes, replacement on close,
// permissions and the trace.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "platform/dos.h"
#include "platform/host/host_dos_fixture.h"

namespace einricht::testing {
namespace {

using Names = std::vector<std::string>;

// The host lets root write to a file of mode 0444, so when the test runs as root, code 5 has to
// come from the mode bits and not from a refused host call.
TEST_F(HostDosTest, ReadOnlyIsRefusedForWritingAndDeletingEvenForRoot) {
  Write("C/LOCKED.DAT", "keep");
  ::chmod(Host("C/LOCKED.DAT").c_str(), 0444);
  MakeDos();
  FileHandle handle = -1;
  EXPECT_EQ(dos().OpenFile("C:\\LOCKED.DAT", 1, handle), 5);
  EXPECT_EQ(dos().OpenFile("C:\\LOCKED.DAT", 2, handle), 5);
  EXPECT_EQ(dos().OpenFile("C:\\LOCKED.DAT", 0x22, handle), 5);  // sharing bits do not matter
  // On the host, deleting needs write permission on the directory, not on the file, so a plain
  // unlink would succeed here for an ordinary user too.
  EXPECT_EQ(dos().DeleteFile("C:\\LOCKED.DAT"), 5);
  EXPECT_EQ(WriteThroughDos("C:\\LOCKED.DAT", "lost"), 5);
  // Replacing puts a new file in the old one's place, which the old file's mode would not stop on
  // the host; the refusal therefore has to be made explicitly for this mode as well.
  EXPECT_EQ(WriteThroughDos("C:\\LOCKED.DAT", "lost", CreateMode::kReplaceWhenClosed), 5);
  EXPECT_EQ(Read("C/LOCKED.DAT"), "keep");
  // Reading stays possible: a file that is only read installs from a read-only medium.
  EXPECT_EQ(dos().OpenFile("C:\\LOCKED.DAT", 0x20, handle), 0);
  char byte = 0;
  // The refused write must not move the position: the read after it still gets the first byte of
  // "keep".
  EXPECT_EQ(dos().WriteFile(handle, &byte, 1), 5);
  EXPECT_EQ(dos().ReadFile(handle, &byte, 1), 0);
  EXPECT_EQ(byte, 'k');
  EXPECT_EQ(dos().CloseFile(handle), 0);
  EXPECT_TRUE(trace_.Lines().empty());
}

TEST_F(HostDosTest, ResultCodesOfFailedOperations) {
  Write("C/FILE.DAT", "abc");
  Write("C/FULL/INNER.DAT", "i");
  std::filesystem::create_directories(Host("C/EMPTY"));
  std::filesystem::create_directories(Host("gone"));
  DriveTable drives = Drives();
  drives.Map('D', Host("gone"));
  MakeDos(drives);
  // D has to exist while it is mapped and vanish afterwards. That separates a drive that is mapped
  // but gone (152) from a letter that was never mapped (15).
  std::filesystem::remove(Host("gone"));
  FileHandle handle = -1;
  struct Case {
    const char* what;
    // Holds the result of a call already made: the calls run while the table is being initialized,
    // from top to bottom, on one shared HostDos.
    int code;
    int expected;
  };
  // Each call is expected to fail and so to leave the files as they were, which keeps the rows
  // independent of each other. A missing last part of a file name is 2, a missing or unusable
  // directory before it is 3. The wildcard row gives 2 although FILE.DAT would match the pattern,
  // so a deletion takes its name literally.
  const Case cases[] = {
      {"open missing file", dos().OpenFile("C:\\NONE.DAT", 0, handle), 2},
      {"open in missing directory", dos().OpenFile("C:\\NONE\\FILE.DAT", 0, handle), 3},
      {"open through a file", dos().OpenFile("C:\\FILE.DAT\\X", 0, handle), 3},
      {"open unmapped drive", dos().OpenFile("Q:\\FILE.DAT", 0, handle), 15},
      {"open vanished drive", dos().OpenFile("D:\\FILE.DAT", 0, handle), 152},
      {"open a directory", dos().OpenFile("C:\\EMPTY", 0, handle), 5},
      {"open with access code 3", dos().OpenFile("C:\\FILE.DAT", 3, handle), 12},
      {"open an invalid name", dos().OpenFile("C:\\A+B.DAT", 0, handle), 2},
      {"create in missing directory", dos().CreateFile("C:\\NONE\\NEW.DAT", handle), 3},
      {"create over a directory", dos().CreateFile("C:\\EMPTY", handle), 5},
      {"create an invalid name", dos().CreateFile("C:\\A;B.DAT", handle), 3},
      {"create on vanished drive", dos().CreateFile("D:\\NEW.DAT", handle), 152},
      {"delete missing file", dos().DeleteFile("C:\\NONE.DAT"), 2},
      {"delete a directory", dos().DeleteFile("C:\\EMPTY"), 5},
      {"delete with wildcards", dos().DeleteFile("C:\\*.DAT"), 2},
      {"mkdir existing directory", dos().MakeDirectory("C:\\EMPTY"), 5},
      {"mkdir over a file", dos().MakeDirectory("C:\\FILE.DAT"), 5},
      {"mkdir in missing directory", dos().MakeDirectory("C:\\NONE\\NEW"), 3},
      {"mkdir unmapped drive", dos().MakeDirectory("Q:\\NEW"), 15},
      {"rmdir not empty", dos().RemoveDirectory("C:\\FULL"), 5},
      {"rmdir missing", dos().RemoveDirectory("C:\\NONE"), 3},
      {"rmdir a file", dos().RemoveDirectory("C:\\FILE.DAT"), 3},
      {"rmdir current directory (the root)", dos().RemoveDirectory("C:\\"), 16},
      {"chdir missing", dos().ChangeDirectory("C:\\NONE"), 3},
      {"chdir to a file", dos().ChangeDirectory("C:\\FILE.DAT"), 3},
      {"chdir unmapped drive", dos().ChangeDirectory("Q:"), 15},
      {"chdir unmapped drive path", dos().ChangeDirectory("Q:\\X"), 15},
      {"chdir vanished drive", dos().ChangeDirectory("D:\\"), 152},
      {"read bad handle", dos().ReadFile(12345, nullptr, 0), 6},
      {"write bad handle", dos().WriteFile(12345, "x", 1), 6},
      {"seek bad handle", dos().SeekFile(12345, 0), 6},
      {"close standard output", dos().CloseFile(1), 6},
      {"current directory unmapped",
       [&] {
         // The call needs a string to write to, which the lambda provides inside the initializer.
         // Drive 17 is Q, counting A as 1.
         std::string d;
         return dos().CurrentDirectory(17, d);
       }(),
       15},
  };
  for (const Case& c : cases) EXPECT_EQ(c.code, c.expected) << c.what;
  // The message after << is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(trace_.Lines().empty()) << trace_.Lines().front();
}

TEST_F(HostDosTest, RemovingTheCurrentDirectoryOfItsDriveIsCode16) {
  std::filesystem::create_directories(Host("C/WORK"));
  std::filesystem::create_directories(Host("A/WORK"));
  MakeDos();
  ASSERT_EQ(dos().ChangeDirectory("C:\\WORK"), 0);
  // Makes A the current drive but leaves C's own directory at WORK. The removal on C is still
  // refused, so the rule covers the directory of each drive and not just that of the current one.
  // A's directory is its root, so the WORK there can go.
  ASSERT_EQ(dos().ChangeDirectory("A:"), 0);
  EXPECT_EQ(dos().RemoveDirectory("C:\\WORK"), 16);
  EXPECT_EQ(dos().RemoveDirectory("A:\\WORK"), 0);
  EXPECT_FALSE(std::filesystem::exists(Host("A/WORK")));
}

TEST_F(HostDosTest, ReadsAndWritesCountWholeRecords) {
  Write("C/FIVE.DAT", "12345");
  MakeDos();
  FileHandle handle = -1;
  ASSERT_EQ(dos().OpenFile("C:\\FIVE.DAT", 2, handle), 0);
  char buffer[8] = {};
  EXPECT_EQ(dos().ReadFile(handle, buffer, 3), 0);
  EXPECT_EQ(std::string(buffer, 3), "123");
  // A short read still delivers the bytes it found and leaves the position at the end of the file;
  // only the code tells that fewer than four came.
  EXPECT_EQ(dos().ReadFile(handle, buffer, 4), 100);  // two were there
  EXPECT_EQ(std::string(buffer, 2), "45");
  // Overwrites the bytes at 1 and 2, turning "12345" into "1AB45" without cutting off the rest.
  EXPECT_EQ(dos().SeekFile(handle, 1), 0);
  EXPECT_EQ(dos().WriteFile(handle, "AB", 2), 0);
  // Position 7 lies past the end at 5. The write there leaves bytes 5 and 6 as zeros and makes the
  // size 8.
  EXPECT_EQ(dos().SeekFile(handle, 7), 0);
  EXPECT_EQ(dos().WriteFile(handle, "Z", 1), 0);
  std::int32_t size = 0;
  EXPECT_EQ(dos().FileSize(handle, size), 0);
  EXPECT_EQ(size, 8);
  EXPECT_EQ(dos().CloseFile(handle), 0);
  // A handle is forgotten once it is closed, so a second close answers as for an unknown handle.
  EXPECT_EQ(dos().CloseFile(handle), 6);
  // The length is given because the literal contains zero bytes; without it the string would end
  // after "1AB45".
  EXPECT_EQ(Read("C/FIVE.DAT"), std::string("1AB45\0\0Z", 8));
}

// Bytes moved between two files answer as a read then a write of the buffer would: the chunks
// follow each other, a short source is 100 on the reading side, a source opened for writing only
// or a destination opened for reading is 5 on its side.
TEST_F(HostDosTest, CopiedBytesAnswerAsAReadAndAWrite) {
  Write("C/TEN.DAT", "0123456789");
  Write("C/OLD.DAT", "old");
  MakeDos();
  FileHandle source = -1;
  FileHandle destination = -1;
  FileHandle read_only = -1;
  FileHandle write_only = -1;
  ASSERT_EQ(dos().OpenFile("C:\\TEN.DAT", 0, source), 0);
  ASSERT_EQ(dos().CreateFile("C:\\COPY.DAT", destination, CreateMode::kReplaceWhenClosed), 0);
  ASSERT_EQ(dos().OpenFile("C:\\OLD.DAT", 0, read_only), 0);
  ASSERT_EQ(dos().OpenFile("C:\\OLD.DAT", 1, write_only), 0);
  char buffer[16] = {};
  bool failed_reading = false;
  EXPECT_EQ(dos().CopyFileBytes(source, destination, buffer, 4, failed_reading), 0);
  EXPECT_EQ(dos().CopyFileBytes(source, destination, buffer, 4, failed_reading), 0);
  // Two chunks took eight of the ten bytes, so only two are left for a chunk of four.
  EXPECT_EQ(dos().CopyFileBytes(source, destination, buffer, 4, failed_reading), 100);
  EXPECT_TRUE(failed_reading);
  EXPECT_EQ(dos().CopyFileBytes(write_only, destination, buffer, 1, failed_reading), 5);
  EXPECT_TRUE(failed_reading);
  // Back at the start the source has bytes to give again, so the next failure can only come from
  // the destination.
  EXPECT_EQ(dos().SeekFile(source, 0), 0);
  EXPECT_EQ(dos().CopyFileBytes(source, read_only, buffer, 1, failed_reading), 5);
  // The flag was still true from the failure before, so the call has to clear it itself when the
  // reading side is not at fault.
  EXPECT_FALSE(failed_reading);
  for (FileHandle handle : {source, destination, read_only, write_only}) {
    EXPECT_EQ(dos().CloseFile(handle), 0);
  }
  // Compares only the two whole chunks and leaves open what the short third one wrote.
  EXPECT_EQ(Read("C/COPY.DAT").substr(0, 8), "01234567");
  EXPECT_EQ(Read("C/OLD.DAT"), "old");
}

// Chunks of a copy into a file written aside move in whole units inside the kernel, ahead of
// the chunk; whatever else is done with either file meets them as plain chunks would have left
// them: positions, sizes, and no byte the chunks did not reach.
TEST_F(HostDosTest, ChunkedCopiesLeaveTheFilesAsPlainChunksWould) {
  std::string source_bytes(200000, '\0');
  for (std::size_t i = 0; i < source_bytes.size(); ++i) {
    // The letters alone would repeat after 26 bytes; the i / 251 term shifts them at each multiple
    // of 251, so a chunk taken from a wrong place shows. Byte 250 is 'i', byte 251 is 'q'. Neither
    // '#' nor a zero byte occurs, so written padding and gaps stay distinguishable.
    source_bytes[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  }
  // One less than 65536, so the position after a chunk does not fall on a 4096-byte block boundary
  // and whole units moved ahead end somewhere other than the chunk does.
  constexpr std::uint32_t kChunk = 65535;
  // Writes, seeks and size checks act on the destination, kReadSource on the source. For kSize,
  // count is the size the destination must have at that point.
  struct Step {
    enum Kind { kCopy, kWrite, kSeek, kReadSource, kSize } kind;
    std::uint32_t count = 0;  // bytes to copy, write ('#'), read, or the seek's target
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::string expected;
  };
  const std::string head = source_bytes.substr(0, kChunk);
  const std::string pad(150000, '#');
  // Three chunks make 196605 bytes, and 3395 more reach 200000. The second case must end at 66535
  // even if more was moved ahead. In the third the source goes on at 65540 after the read, while
  // the destination has grown by the two '#' bytes. The fourth overwrites 65535 of 150000 bytes,
  // so the size stays and 84465 '#' remain. The fifth starts at destination byte 1, leaving byte 0
  // as a zero, and copies from source byte 3.
  const Case cases[] = {
      {"the whole file in chunks",
       {{Step::kCopy, kChunk}, {Step::kCopy, kChunk}, {Step::kCopy, kChunk}, {Step::kCopy, 3395}},
       source_bytes},
      {"the chunks stop before the source's end",
       {{Step::kCopy, kChunk}, {Step::kCopy, 1000}, {Step::kSize, kChunk + 1000}},
       source_bytes.substr(0, kChunk + 1000)},
      {"a write and a read between the chunks",
       {{Step::kCopy, kChunk},
        {Step::kWrite, 2},
        {Step::kReadSource, 5},
        {Step::kCopy, 100},
        {Step::kSize, kChunk + 102}},
       head + "##" + source_bytes.substr(kChunk + 5, 100)},
      {"a chunk over bytes written before",
       {{Step::kWrite, 150000}, {Step::kSeek, 0}, {Step::kCopy, kChunk}, {Step::kSize, 150000}},
       head + pad.substr(kChunk)},
      {"a chunk from the middle of the file",
       {{Step::kSeek, 1}, {Step::kReadSource, 3}, {Step::kCopy, kChunk}, {Step::kSize, kChunk + 1}},
       std::string(1, '\0') + source_bytes.substr(3, kChunk)},
  };
  for (bool named : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (named ? ", named temporary" : ", unnamed temporary"));
      Write("C/SOURCE.DAT", source_bytes);
      MakeDosWithTemporaries(named);
      FileHandle source = -1;
      FileHandle destination = -1;
      ASSERT_EQ(dos().OpenFile("C:\\SOURCE.DAT", 0, source), 0);
      ASSERT_EQ(dos().CreateFile("C:\\COPY.DAT", destination, CreateMode::kReplaceWhenClosed), 0);
      // Large enough for the largest copy or read. Writes reach 150000 bytes and therefore take
      // their data from pad.
      std::string buffer(kChunk, '\0');
      // Follows the position of the source handle by counting copied and read bytes. Steps on the
      // destination leave it alone, and kReadSource needs it to know which bytes should come next.
      std::size_t source_position = 0;
      for (const Step& step : c.steps) {
        bool failed_reading = false;
        std::int32_t size = -1;
        switch (step.kind) {
          case Step::kCopy:
            EXPECT_EQ(
                dos().CopyFileBytes(source, destination, buffer.data(), step.count, failed_reading),
                0);
            source_position += step.count;
            break;
          case Step::kWrite:
            EXPECT_EQ(dos().WriteFile(destination, pad.data(), step.count), 0);
            break;
          case Step::kSeek:
            EXPECT_EQ(dos().SeekFile(destination, static_cast<std::int32_t>(step.count)), 0);
            break;
          case Step::kReadSource:
            EXPECT_EQ(dos().ReadFile(source, buffer.data(), step.count), 0);
            // Fails if bytes moved ahead of the last chunk have left the source's position further
            // on than the chunk asked for.
            EXPECT_EQ(buffer.substr(0, step.count),
                      source_bytes.substr(source_position, step.count));
            source_position += step.count;
            break;
          case Step::kSize:
            EXPECT_EQ(dos().FileSize(destination, size), 0);
            EXPECT_EQ(size, static_cast<std::int32_t>(step.count));
            break;
        }
      }
      // The copy takes its place under its name only at this close, so the content can be compared
      // only afterwards.
      EXPECT_EQ(dos().CloseFile(destination), 0);
      EXPECT_EQ(dos().CloseFile(source), 0);
      EXPECT_TRUE(Read("C/COPY.DAT") == c.expected);  // no dump of 200000 bytes
      // Tells the two lengths when the comparison above fails, since that one prints no content.
      EXPECT_EQ(Read("C/COPY.DAT").size(), c.expected.size());
    }
  }
}

// DOS holds a file's size in 32 bits: the largest such size is told, a larger one is refused
// instead of capped, since a capped size cuts a copy short (sparse files: nothing is written).
TEST_F(HostDosTest, SizesOf2GiBOrMoreAreCode107) {
  struct Case {
    std::uintmax_t size;
    int code;
  };
  // The first size is the largest a signed 32-bit number holds. One byte more would turn negative
  // when cut to 32 bits, and 1 << 33 would become 0, which looks like an empty file.
  const Case cases[] = {
      {2147483647u, 0}, {2147483648u, 107}, {2147484648u, 107}, {std::uintmax_t{1} << 33, 107}};
  Write("C/BIG.DAT", "");
  MakeDos();
  for (const Case& c : cases) {
    // Growing a file this way writes no data; where the file system supports it, the new range
    // takes up no blocks.
    std::filesystem::resize_file(Host("C/BIG.DAT"), c.size);
    struct stat status;
    ASSERT_EQ(::stat(Host("C/BIG.DAT").c_str(), &status), 0);
    // st_blocks counts units of 512 bytes. If half the size or more is really allocated, the file
    // is not sparse, and going on would fill the disk with gigabytes.
    if (static_cast<std::uintmax_t>(status.st_blocks) * 512 >= c.size / 2)
      GTEST_SKIP() << "the temporary directory's file system makes no sparse files";
    FileHandle handle = -1;
    // Opening such a file succeeds; only asking for its size is refused.
    ASSERT_EQ(dos().OpenFile("C:\\BIG.DAT", 0, handle), 0);
    // A value no size can have, to show that a refused FileSize leaves the variable untouched.
    std::int32_t size = -5;
    EXPECT_EQ(dos().FileSize(handle, size), c.code) << c.size;
    EXPECT_EQ(size, c.code == 0 ? 2147483647 : -5) << c.size;
    EXPECT_EQ(dos().CloseFile(handle), 0);
  }
}

TEST_F(HostDosTest, AShortWriteIsCode101) {
  MakeDos();
  FileHandle handle = -1;
  ASSERT_EQ(dos().CreateFile("C:\\BIG.DAT", handle), 0);
  // A file size limit makes the host refuse the rest with EFBIG, as a full disk would.
  struct rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error that can be
  // turned into a code.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Only the soft limit is lowered; with the hard limit unchanged, the old value can be restored
  // without privileges.
  small.rlim_cur = 10;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string data(20, 'x');
  int code = dos().WriteFile(handle, data.data(), 20);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  // Limit and handler are restored before the checks, because the limit holds for all regular
  // files this process writes, including a log its output may be redirected to.
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(code, 101);
  EXPECT_EQ(dos().CloseFile(handle), 0);
  // The ten bytes that fitted stay in the file; a short write is not undone.
  EXPECT_EQ(Read("C/BIG.DAT").size(), 10u);
}

TEST_F(HostDosTest, TooManyOpenFilesIsCode4) {
  Write("C/FILE.DAT", "f");
  MakeDos();
  struct rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  // The host hands out the lowest free descriptor number, so this one shows where the next files
  // will land.
  int highest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(highest, 0);
  ::close(highest);
  struct rlimit small = saved;
  // The limit is one above the highest number allowed. If the probe got 5, the limit is 9 and the
  // numbers 5 to 8 are left, enough for four files.
  small.rlim_cur = static_cast<rlim_t>(highest + 4);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &small), 0);
  std::vector<FileHandle> handles;
  int code = 0;
  // Sixteen is well above the four descriptors left, so the loop ends by the failure; the bound
  // only stops it if the limit has no effect.
  for (int i = 0; i < 16 && code == 0; ++i) {
    FileHandle handle = -1;
    code = dos().OpenFile("C:\\FILE.DAT", 0, handle);
    if (code == 0) handles.push_back(handle);
  }
  ::setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(code, 4);
  // The handles opened before the failure must still be valid and close normally.
  for (FileHandle handle : handles) EXPECT_EQ(dos().CloseFile(handle), 0);
}

TEST_F(HostDosTest, ReplaceWhenClosedKeepsTheOldFileUntilTheClose) {
  Write("C/FONT.DAT", "old");
  MakeDos();
  FileHandle handle = -1;
  ASSERT_EQ(dos().CreateFile("C:\\FONT.DAT", handle, CreateMode::kReplaceWhenClosed), 0);
  ASSERT_EQ(dos().WriteFile(handle, "new", 3), 0);
  // The new bytes are kept aside, so a reader of the name still gets the complete old file.
  EXPECT_EQ(Read("C/FONT.DAT"), "old");
  EXPECT_EQ(NamesOf("C:\\*.*", 63), std::vector<std::string>{"FONT.DAT"});
  EXPECT_TRUE(trace_.Lines().empty());  // traced once it is in place
  ASSERT_EQ(dos().CloseFile(handle), 0);
  EXPECT_EQ(Read("C/FONT.DAT"), "new");
  // Counted on the host and not through DOS, so that a leftover temporary file would be noticed
  // even if the DOS listing hides it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Host("C")), {}), 1);
  EXPECT_EQ(trace_.Lines(), std::vector<std::string>{"create C:\\FONT.DAT"});

  // Never closed: the old file stays and nothing is left behind.
  ASSERT_EQ(dos().CreateFile("C:\\FONT.DAT", handle, CreateMode::kReplaceWhenClosed), 0);
  // Reuses the variable and so gives up the handle of FONT.DAT: one replacement and one new file
  // are both unfinished when HostDos is destroyed.
  ASSERT_EQ(dos().CreateFile("C:\\NEU.DAT", handle, CreateMode::kReplaceWhenClosed), 0);
  ASSERT_EQ(dos().WriteFile(handle, "half", 4), 0);
  dos_.reset();
  EXPECT_EQ(Read("C/FONT.DAT"), "new");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Host("C")), {}), 1);
  // Still just the line of the first close; files given up are not traced.
  EXPECT_EQ(trace_.Lines().size(), 1u);
}

TEST_F(HostDosTest, CreateTruncatesAndProgramsBecomeExecutable) {
  Write("C/OLD.DAT", "something long");
  MakeDos();
  ASSERT_EQ(WriteThroughDos("C:\\OLD.DAT", "s"), 0);
  EXPECT_EQ(Read("C/OLD.DAT"), "s");
  // The mask can be read only by setting it, so it is set to 0 for a moment and put back at once.
  mode_t mask = ::umask(0);
  ::umask(mask);
  struct Case {
    const char* dos;
    const char* host;
    // The mode before the process's mask is applied.
    mode_t mode;
  };
  // The extension decides, in either case of letters: "tool.com" is a program, while "EXE" is a
  // bare name without an extension and is not. REPLACED.EXE shows that a file written aside ends
  // up with the same mode as one created directly.
  const Case cases[] = {
      {"C:\\TOOL.EXE", "C/TOOL.EXE", 0777},
      {"C:\\tool.com", "C/tool.com", 0777},
      {"C:\\USER_1.BAT", "C/USER_1.BAT", 0777},
      {"C:\\DATA.DAT", "C/DATA.DAT", 0666},
      {"C:\\EXE", "C/EXE", 0666},
      {"C:\\REPLACED.EXE", "C/REPLACED.EXE", 0777},
  };
  for (const Case& c : cases) {
    CreateMode mode = std::string(c.dos).find("REPLACED") != std::string::npos
                          ? CreateMode::kReplaceWhenClosed
                          : CreateMode::kTruncate;
    ASSERT_EQ(WriteThroughDos(c.dos, "x", mode), 0) << c.dos;
    struct stat status;
    ASSERT_EQ(::stat(Host(c.host).c_str(), &status), 0) << c.host;
    // With a mask of 022, for example, 0777 becomes 0755 and 0666 becomes 0644.
    EXPECT_EQ(status.st_mode & 0777, c.mode & ~mask) << c.dos;
  }
}

TEST_F(HostDosTest, TraceRecordsSucceededChangesAsTheProgramNamedThem) {
  Write("C/OLD.DAT", "o");
  MakeDos();
  ASSERT_EQ(dos().MakeDirectory("c:\\talvek"), 0);
  // Names the directory just made in other letters. It is the same one to DOS, so the call fails
  // and adds no line to the trace.
  EXPECT_EQ(dos().MakeDirectory("C:\\TALVEK"), 5);
  ASSERT_EQ(dos().ChangeDirectory("C:\\TALVEK\\"), 0);
  ASSERT_EQ(WriteThroughDos("NEU.DAT", "n"), 0);
  ASSERT_EQ(dos().DeleteFile("c:\\old.dat"), 0);
  EXPECT_EQ(dos().DeleteFile("c:\\old.dat"), 2);
  ASSERT_EQ(dos().DeleteFile("NEU.DAT"), 0);
  // TALVEK has to be left first: as C's current directory its removal would be refused with code
  // 16.
  ASSERT_EQ(dos().ChangeDirectory("\\"), 0);
  ASSERT_EQ(dos().RemoveDirectory("C:\\TALVEK"), 0);
  // An empty name succeeds but changes nothing, so it leaves no line either.
  EXPECT_EQ(dos().ChangeDirectory(""), 0);
  // Seven lines for ten operations. The spelling is kept as given, including lower case, a
  // trailing backslash and names relative to the current directory.
  EXPECT_EQ(trace_.Lines(),
            (std::vector<std::string>{"mkdir c:\\talvek", "chdir C:\\TALVEK\\", "create NEU.DAT",
                                      "delete c:\\old.dat", "delete NEU.DAT", "chdir \\",
                                      "rmdir C:\\TALVEK"}));
}

TEST_F(HostDosTest, DeletingAFileKeepsItsOpenHandleUsable) {
  Write("C/PACK.DAT", "data");
  MakeDos();
  FileHandle handle = -1;
  ASSERT_EQ(dos().OpenFile("C:\\PACK.DAT", 0, handle), 0);
  // The host removes only the name; the data stays until the last descriptor on it is closed, so
  // the read below still gets all four bytes.
  EXPECT_EQ(dos().DeleteFile("C:\\PACK.DAT"), 0);
  char buffer[4];
  EXPECT_EQ(dos().ReadFile(handle, buffer, 4), 0);
  EXPECT_EQ(dos().CloseFile(handle), 0);
}

// The directory of a file written aside taken away before its close: the path (3) or the
// drive (152) is gone, never the file (2).
TEST_F(HostDosTest, AVanishedDirectoryIsAMissingPathOrADriveNotReady) {
  struct Case {
    const char* name;
    bool named_temporaries;
    const char* removed;  // below the root
    int code;
  };
  // With C/TEXTE gone the drive is still there, so the path is missing (3). With C itself gone the
  // drive is not ready (152). Both kinds of temporary file must give the same answers, although
  // only a named one is removed along with its directory.
  const Case cases[] = {
      {"the target directory, unnamed", false, "C/TEXTE", 3},
      {"the target directory, named", true, "C/TEXTE", 3},
      {"the drive, unnamed", false, "C", 152},
      {"the drive, named", true, "C", 152},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::create_directories(Host("C/TEXTE"));
    Write("C/TEXTE/BIG.TXT", "old");
    MakeDosWithTemporaries(c.named_temporaries);
    FileHandle replacing = -1;
    FileHandle fresh = -1;
    ASSERT_EQ(dos().CreateFile("C:\\TEXTE\\BIG.TXT", replacing, CreateMode::kReplaceWhenClosed), 0);
    // One file replaces an existing one and the other is new, since putting them in place may meet
    // the missing directory at different steps.
    ASSERT_EQ(dos().CreateFile("C:\\TEXTE\\NEW.TXT", fresh, CreateMode::kReplaceWhenClosed), 0);
    ASSERT_EQ(dos().WriteFile(replacing, "new", 3), 0);
    std::filesystem::remove_all(Host(c.removed));
    EXPECT_EQ(dos().CloseFile(replacing), c.code);
    EXPECT_EQ(dos().CloseFile(fresh), c.code);
    EXPECT_EQ(dos().MakeDirectory("C:\\TEXTE\\SUB"), c.code);
    EXPECT_TRUE(trace_.Lines().empty());
    // Puts the drive's directory back where the case removed it, also after the last case.
    std::filesystem::create_directories(Host("C"));
  }
}

// Written aside with or without a name, a file is seen as nothing until its close and leaves
// nothing when it is never closed.
TEST_F(HostDosTest, FilesWrittenAsideAreUnseenUntilTheirCloseEitherWay) {
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "named" : "unnamed");
    // The counts below are exact, so each round starts with an empty drive and not with the files
    // of the round before.
    std::filesystem::remove_all(Host("C"));
    std::filesystem::create_directories(Host("C"));
    Write("C/OLD.DAT", "old");
    MakeDosWithTemporaries(named);
    FileHandle fresh = -1;
    FileHandle replacing = -1;
    ASSERT_EQ(dos().CreateFile("C:\\NEU.DAT", fresh, CreateMode::kReplaceWhenClosed), 0);
    ASSERT_EQ(dos().CreateFile("C:\\OLD.DAT", replacing, CreateMode::kReplaceWhenClosed), 0);
    ASSERT_EQ(dos().WriteFile(fresh, "neu", 3), 0);
    ASSERT_EQ(dos().WriteFile(replacing, "new", 3), 0);
    EXPECT_EQ(NamesOf("C:\\*.*", 63), Names{"OLD.DAT"});
    // Seen from the host, a named temporary is an entry of its own: OLD.DAT and two temporaries
    // make three. Unnamed ones add nothing, so OLD.DAT stands alone. The DOS listing above must
    // look the same either way.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Host("C")), {}), named ? 3 : 1);
    ASSERT_EQ(dos().CloseFile(fresh), 0);
    ASSERT_EQ(dos().CloseFile(replacing), 0);
    EXPECT_EQ(Read("C/NEU.DAT"), "neu");
    EXPECT_EQ(Read("C/OLD.DAT"), "new");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Host("C")), {}), 2);
    ASSERT_EQ(dos().CreateFile("C:\\HALB.DAT", fresh, CreateMode::kReplaceWhenClosed), 0);
    dos_.reset();
    // Still NEU.DAT and OLD.DAT: destroying HostDos has to remove the named temporary of HALB.DAT
    // itself, as its handle was never closed.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Host("C")), {}), 2);
  }
}

// What a killed run left is removed where the program next writes or removes a directory; a
// file another run still writes (it holds it locked) stays, and so does any other name.
TEST_F(HostDosTest, TemporaryFilesOfEndedRunsAreRemoved) {
  Write("C/.einricht-AAAAAA", "left by a killed run");
  Write("C/FONTS/.einricht-BBBBBB", "left by a killed run");
  Write("C/.einricht-CCCCCC", "being written by another run");
  Write("C/.einricht-notmine", "not of that form");
  // Where the file written is found without reading its directory, the sweep reads it.
  Write("C/ALT/.einricht-DDDDDD", "left by a killed run");
  Write("C/ALT/DA.DAT", "alt");
  const int live = ::open(Host("C/.einricht-CCCCCC").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(live, 0);
  // An flock lock belongs to this one opening of the file, so another opening conflicts with it
  // even inside the same process. That lets the test stand in for another running program.
  ASSERT_EQ(::flock(live, LOCK_EX), 0);
  MakeDos();
  EXPECT_EQ(NamesOf("C:\\FONTS\\*.*", 63), (Names{".", ".."}));
  // The listing shows an empty directory, but the host refuses to remove one that still holds a
  // file, so the leftover has to go first.
  ASSERT_EQ(dos().RemoveDirectory("C:\\FONTS"), 0);
  // Writing in the root sweeps the root: the unlocked leftover goes, the locked file and the
  // differently named one stay.
  ASSERT_EQ(WriteThroughDos("C:\\NEU.DAT", "n"), 0);
  EXPECT_FALSE(std::filesystem::exists(Host("C/.einricht-AAAAAA")));
  EXPECT_TRUE(std::filesystem::exists(Host("C/.einricht-CCCCCC")));
  EXPECT_TRUE(std::filesystem::exists(Host("C/.einricht-notmine")));
  ASSERT_EQ(WriteThroughDos("C:\\ALT\\DA.DAT", "neu"), 0);
  EXPECT_FALSE(std::filesystem::exists(Host("C/ALT/.einricht-DDDDDD")));
  ::close(live);
}

// While a search of a directory lasts, the entries it yields are deleted in the directory it
// listed, even when another process has put a link to elsewhere in its place meanwhile.
TEST_F(HostDosTest, DeletionsDuringASearchActOnTheDirectoryItListed) {
  // Both directories hold the same names, so a deletion that followed the link would succeed
  // unnoticed if OTHER were not checked at the end.
  for (const char* name : {"A.SCR", "B.SCR"}) {
    Write(std::string("C/FONTS/SUB/") + name, "alt");
    Write(std::string("C/OTHER/") + name, "bleibt");
  }
  MakeDos();
  DirectorySearch search;
  // The search has to begin before the directories are swapped, because it ties the later
  // deletions to the directory found here.
  ASSERT_EQ(dos().FindFirst("C:\\FONTS\\SUB\\*.*", kArchive, search), 0);
  std::filesystem::rename(Host("C/FONTS/SUB"), Host("C/FONTS/moved-away"));
  // The target is relative to the link's own directory, C/FONTS, and so leads to C/OTHER.
  std::filesystem::create_directory_symlink("../OTHER", Host("C/FONTS/SUB"));
  int deleted = 0;
  // FindFirst has already filled in the first entry, so the body runs before FindNext is called.
  // Each entry is deleted while the search is still going on, and that must not make it skip the
  // next one.
  for (int status = 0; status == 0; status = dos().FindNext(search)) {
    EXPECT_EQ(dos().DeleteFile("C:\\FONTS\\SUB\\" + search.entry.name), 0);
    ++deleted;
  }
  EXPECT_EQ(deleted, 2);
  // The listed directory lives on under its new name, and that is where the files must have
  // disappeared.
  EXPECT_TRUE(std::filesystem::is_empty(Host("C/FONTS/moved-away")));
  EXPECT_EQ(Read("C/OTHER/A.SCR"), "bleibt");
  EXPECT_EQ(Read("C/OTHER/B.SCR"), "bleibt");
}

}  // namespace
}  // namespace einricht::testing
