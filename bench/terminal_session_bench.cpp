// The real binary on a pseudo-terminal: the bytes a whole demo installation sends to the
// terminal, against the bytes it sent before frames followed the model, the frames per second
// while a long font pass works without reading keys, and, with DOS programs, what the first DOS
// child costs against a later one (all from its recording).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench.h"
#include "demo/demo_world.h"
#include "demo/dos_demo_world.h"
#include "font_archive_writer.h"

namespace einricht::bench {
namespace {

// The same installation (demo world, xterm-256color, C.UTF-8, these keys) measured the same way
// with the binary of main before frames followed the model (95adbf5's parent, 7384f1e).
constexpr double kBytesBefore = 32709;
constexpr double kBytesGoal = 1.5;
constexpr double kFramesPerSecondGoal = 50;
// The welcome box stands 2 s; the keys typed after it: the path, a printer, the list's end and
// the summary's Return.
constexpr auto kAfterWelcome = std::chrono::milliseconds(2500);
constexpr char kInstallKeys[] = "\r\r\x1b\r";

struct Session {
  std::size_t bytes = 0;
  int exit_status = -1;
};

// Runs the binary on a pseudo-terminal of 80x25, types the keys once the welcome is over, and
// counts what it writes until it ends.
Session RunOnPseudoTerminal(const fs::path& einricht, const std::vector<std::string>& arguments) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
    throw std::runtime_error("no pseudo-terminal");
  const std::string slave = ptsname(master);
  winsize size{};
  size.ws_col = 80;
  size.ws_row = 25;
  const pid_t child = fork();
  if (child == 0) {
    setsid();
    const int terminal = open(slave.c_str(), O_RDWR);
    ioctl(terminal, TIOCSCTTY, 0);
    ioctl(terminal, TIOCSWINSZ, &size);
    dup2(terminal, 0);
    dup2(terminal, 1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    unsetenv("NO_COLOR");
    std::vector<char*> argv{const_cast<char*>(einricht.c_str())};
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  Session session;
  const auto typed_at = std::chrono::steady_clock::now() + kAfterWelcome;
  bool typed = false;
  char buffer[65536];
  for (;;) {
    if (!typed && std::chrono::steady_clock::now() >= typed_at) {
      if (write(master, kInstallKeys, sizeof kInstallKeys - 1) < 0) break;
      typed = true;
    }
    pollfd ready{master, POLLIN, 0};
    if (poll(&ready, 1, 20) <= 0) continue;
    const ssize_t got = read(master, buffer, sizeof buffer);
    if (got <= 0) break;  // the program closed the terminal: it ended
    session.bytes += static_cast<std::size_t>(got);
  }
  close(master);
  int status = 0;
  waitpid(child, &status, 0);
  session.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return session;
}

std::vector<std::string> DemoArguments(const fs::path& world, const fs::path& cast) {
  return {"--drive",   "A=" + (world / "A").string(),
          "--drive",   "C=" + (world / "C").string(),
          "--cd",      "A:\\",
          "--program", "A:\\EINRICHT.EXE",
          "--record",  cast.string()};
}

void MakeDemo(const fs::path& world) {
  RemoveTree(world);
  std::string error;
  if (!CreateDemoWorld(world, error)) throw std::runtime_error("demo world: " + error);
}

// A font archive of 744 screen fonts, which every installation extracts: a pass long enough to
// count its frames.
void MakeLongFontPass(const fs::path& world) {
  tools::PackContents contents;
  contents.base_path = "C:\\TALVEK\\FONTS\\";
  for (int number = 1; number <= 744; ++number)
    contents.entries.push_back({contents.base_path + NumberedName("F%03d.SCR", number),
                                std::string(256 << 10, static_cast<char>(number))});
  std::string bytes, error;
  if (!tools::BuildFontArchive(contents, bytes, error)) throw std::runtime_error(error);
  std::ofstream(world / "A" / ".pack-daten" / "PACK.DAT", std::ios::binary) << bytes;
}

// Calls `event` with the time and the line of each event the recording `cast` holds.
void ForEachEvent(const fs::path& cast,
                  const std::function<void(double, const std::string&)>& event) {
  std::ifstream in(cast);
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) event(std::stod(line.substr(1)), line);
}

// The times of the recording's frames that draw on the font pass's row 20 (the output path), and
// of the events that set the terminal's modes back after a child.
struct Events {
  std::vector<double> path_frames;
  std::vector<double> after_child;
};
Events OutputEvents(const fs::path& cast) {
  Events events;
  ForEachEvent(cast, [&](double time, const std::string& line) {
    if (line.find("\"o\"") == std::string::npos) return;
    if (line.find("\\u001b[?1049l") != std::string::npos) events.after_child.push_back(time);
    // xterm's cursor address of row 20; a frame that also draws row 1 is the setup's next
    // screen (before a child, or whole after it), not the pass's.
    if (line.find("\\u001b[20;") != std::string::npos &&
        line.find("\\u001b[1;1H") == std::string::npos)
      events.path_frames.push_back(time);
  });
  return events;
}

// From a DOS demo installation's recording: when the keys came (all at once: the summary's Return
// among them), and the first and last output of the first two archives on the program's screen.
struct DosChildren {
  double keys = -1;
  double first_output = -1;          // of the first archive
  double first_archive_last = -1;    // its last line
  double second_archive_first = -1;  // the next archive's first line
};
DosChildren DosChildEvents(const fs::path& cast) {
  DosChildren events;
  ForEachEvent(cast, [&](double time, const std::string& line) {
    if (events.keys < 0 && line.find("\"i\"") != std::string::npos) events.keys = time;
    if (line.find("\"o\"") == std::string::npos) return;
    if (events.first_output < 0 && line.find("PROGRAMM.DAT") != std::string::npos)
      events.first_output = time;
    if (events.first_archive_last < 0 && line.find("TYPSTART.EXE") != std::string::npos)
      events.first_archive_last = time;
    if (events.second_archive_first < 0 && line.find("BRIEF.TXT") != std::string::npos)
      events.second_archive_first = time;
  });
  return events;
}

void MeasureDosChildrenOnTerminal(const Config& config) {
  if (DosPrograms().empty()) return;
  try {
    Tool("dosbox");
  } catch (const std::runtime_error&) {
    return;
  }
  Results& results = Collected();
  const fs::path world = config.work / "terminal-dos";
  const fs::path cast = config.work / "terminal-dos.cast";
  RemoveTree(world);
  std::string error;
  if (!CreateDosDemoWorld(world, DosPrograms(), error))
    throw std::runtime_error("DOS demo world: " + error);
  const Session session = RunOnPseudoTerminal(config.einricht, DemoArguments(world, cast));
  if (session.exit_status != 0)
    throw std::runtime_error("the DOS demo installation did not finish");
  const DosChildren events = DosChildEvents(cast);
  if (events.keys < 0 || events.first_output < 0 || events.second_archive_first < 0)
    throw std::runtime_error("the DOS children are not in the recording");
  results.values["terminal/first dos child"] = events.first_output - events.keys;
  results.values["terminal/later dos child"] =
      events.second_archive_first - events.first_archive_last;
  RemoveTree(world);
}

}  // namespace

void MeasureTerminalSession(const Config& config) {
  Results& results = Collected();
  const fs::path world = config.work / "terminal-session";
  const fs::path cast = config.work / "terminal-session.cast";

  MakeDemo(world);
  const Session whole = RunOnPseudoTerminal(config.einricht, DemoArguments(world, cast));
  if (whole.exit_status != 0) throw std::runtime_error("the demo installation did not finish");
  results.values["terminal/session bytes"] = static_cast<double>(whole.bytes);

  MakeDemo(world);
  MakeLongFontPass(world);
  const Session fonts = RunOnPseudoTerminal(config.einricht, DemoArguments(world, cast));
  if (fonts.exit_status != 0) throw std::runtime_error("the long font pass did not finish");
  // The pass runs from the end of the font archive program, the fifth child, to the end of the
  // next one, the configuration tool, which prints a line.
  const Events events = OutputEvents(cast);
  if (events.after_child.size() < 6)
    throw std::runtime_error("the children are not in the recording");
  // The rate is taken from the first to the last frame of the pass: counted over the whole pass,
  // a short one shows one frame more than its gaps allow (5 frames in 0.09 s are 55 a second,
  // though they came 20 ms apart).
  const double start = events.after_child[4], end = events.after_child[5];
  std::vector<double> frames;
  for (double time : events.path_frames)
    if (time > start && time < end) frames.push_back(time);
  double shortest_gap = 0;
  for (size_t i = 1; i < frames.size(); ++i) {
    const double gap = frames[i] - frames[i - 1];
    if (i == 1 || gap < shortest_gap) shortest_gap = gap;
  }
  results.values["terminal/pass frames"] = static_cast<double>(frames.size());
  results.values["terminal/pass seconds"] = frames.size() < 2 ? 0 : frames.back() - frames.front();
  results.values["terminal/pass shortest gap"] = shortest_gap;
  RemoveTree(world);
  MeasureDosChildrenOnTerminal(config);
}

std::vector<Row> TerminalSessionRows(const Results& results) {
  std::vector<Row> rows;
  const double bytes = results.Value("terminal/session bytes");
  if (bytes > 0) {
    const double ratio = bytes / kBytesBefore;
    rows.push_back({"7 terminal bytes, a whole demo installation / before paced frames",
                    Fixed(ratio, 2) + " x", "<= " + Fixed(kBytesGoal, 1) + " x",
                    ratio <= kBytesGoal,
                    Fixed(bytes, 0) + " against " + Fixed(kBytesBefore, 0) + " bytes"});
  }
  const double seconds = results.Value("terminal/pass seconds");
  if (seconds > 0) {
    const double frames = results.Value("terminal/pass frames");
    const double rate = (frames - 1) / seconds;
    rows.push_back({"7 frames per second during a font pass of 744 fonts", Fixed(rate, 1),
                    "<= " + Fixed(kFramesPerSecondGoal, 0), rate <= kFramesPerSecondGoal,
                    Fixed(frames, 0) + " frames, the first to the last in " + Fixed(seconds, 2) +
                        " s; the shortest gap " +
                        Milliseconds(results.Value("terminal/pass shortest gap"))});
  }
  const double first = results.Value("terminal/first dos child");
  const double later = results.Value("terminal/later dos child");
  if (first > 0 && later > 0) {
    rows.push_back({"9 the first DOS child on a terminal: the summary's Return to its first output",
                    Milliseconds(first), "<= 300 ms", first <= 0.3,
                    "the DOS demo installation on a pseudo-terminal, from its recording"});
    rows.push_back({"9 the first DOS child on a terminal / a later one",
                    first >= later ? Milliseconds(first - later) + " more"
                                   : Milliseconds(later - first) + " less",
                    "<= 50 ms more", first - later <= 0.05,
                    "first " + Milliseconds(first) +
                        "; the next archive's first line after the "
                        "first's last " +
                        Milliseconds(later)});
  }
  return rows;
}

}  // namespace einricht::bench
