// The key script file: whatever --keys names (a directory, a device or pipe without end, a huge
// file, a missing one), it is refused with one short line and never read past the limit.
#include "launch/key_script_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/text/printable.h"
#include "support/host_files.h"

namespace einricht {
namespace {

namespace fs = std::filesystem;

// Hands LoadKeyScript a different sort of path in each test and compares the keys or the complete
// refusal text that comes back. Refused paths go through Load, which expects the failure and
// returns its reason, so one string comparison covers the path, the cause and, for a parse error,
// the line and token. Files are made under the fixture's temporary directory.
class KeyScriptFileTest : public ::testing::Test {
 protected:
  std::string Load(const std::string& file) {
    const Result<std::vector<ScriptKey>> keys = LoadKeyScript(file);
    EXPECT_FALSE(keys) << file;
    return keys.reason();
  }

  testing::TemporaryDirectory directory_{"keys"};
  // Initialised from directory_, so it must stay declared after it: members are built in
  // declaration order.
  const fs::path root_ = directory_.Path();
};

TEST_F(KeyScriptFileTest, ReadsAndParsesAScript) {
  testing::WriteHostFile(root_ / "install.keys", "; install\n<Return> <Return> <Esc> <Return>\n");
  const Result<std::vector<ScriptKey>> keys = LoadKeyScript((root_ / "install.keys").string());
  ASSERT_TRUE(keys) << keys.reason();
  EXPECT_EQ(keys->size(), 4u);
}

TEST_F(KeyScriptFileTest, RefusesWhatIsNoKeyScript) {
  const fs::path huge = root_ / "huge.keys";
  testing::WriteHostFile(huge, "");
  fs::resize_file(huge, 100 * 1024 * 1024);  // sparse: refused by its size, never read
  const fs::path just_over = root_ / "just-over.keys";
  // One byte over the limit. Blanks alone would parse as an empty script, so only the size can
  // cause the refusal.
  testing::WriteHostFile(just_over, std::string(kKeyScriptLimit + 1, ' '));
  struct Case {
    std::string file;
    std::string error;
  };
  const Case kCases[] = {
      {root_.string(), "key script " + Printable(root_.string()) + ": is a directory"},
      {"/dev/zero", "key script /dev/zero: is larger than 16 MiB"},
      {huge.string(), "key script " + Printable(huge.string()) + ": is larger than 16 MiB"},
      {just_over.string(),
       "key script " + Printable(just_over.string()) + ": is larger than 16 MiB"},
      {(root_ / "missing.keys").string(), "key script " +
                                              Printable((root_ / "missing.keys").string()) +
                                              ": No such file or directory"},
  };
  for (const Case& c : kCases) EXPECT_EQ(Load(c.file), c.error);
}

TEST_F(KeyScriptFileTest, APipeWithoutEndIsReadNoFurtherThanTheLimit) {
  const fs::path fifo = root_ / "endless";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const pid_t writer = fork();
  if (writer == 0) {
    // With SIGPIPE ignored, the write after the reader's close would merely fail and the child
    // would exit instead of dying by the signal checked below.
    signal(SIGPIPE, SIG_DFL);
    int fd = open(fifo.c_str(), O_WRONLY);
    static char block[65536] = {' '};
    std::size_t total = 0;
    while (write(fd, block, sizeof block) > 0) total += sizeof block;
    // Ended by the reader's close; exit 1 would mean it read on beyond the limit.
    _exit(total > 2 * kKeyScriptLimit ? 1 : 0);
  }
  // Must come before waitpid: the child's open blocks until Load opens the other end.
  EXPECT_EQ(Load(fifo.string()),
            "key script " + Printable(fifo.string()) + ": is larger than 16 MiB");
  int status = 0;
  waitpid(writer, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
}

TEST_F(KeyScriptFileTest, AMalformedScriptNamesLineAndToken) {
  // The control bytes are raw here but must appear as \x1b and \x07 in the error. The token's
  // leading blanks are not quoted.
  testing::WriteHostFile(root_ / "bad.keys", "<Return>\n  \"\x1b]2;title\x07\"x\n");
  EXPECT_EQ(Load((root_ / "bad.keys").string()),
            "key script " + Printable((root_ / "bad.keys").string()) +
                ", line 2: \"\\x1b]2;title\\x07\"x: a blank must follow the closing quote");
}

}  // namespace
}  // namespace einricht
