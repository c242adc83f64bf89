// Parsing and checking the host options; every error is one line naming what is wrong.
#include "launch/host_options.h"

#include <cctype>
#include <filesystem>
#include <map>
#include <optional>

#include "launch/output_paths.h"
#include "platform/host/files/volume_label.h"
#include "platform/text/cp437.h"
#include "platform/text/dos_name_rules.h"
#include "platform/text/printable.h"

namespace einricht {
namespace {

// Turns the command line and the text of the TALVEK_DRIVES variable into checked host options, or
// into one line of error. ParseHostOptions runs an OptionParser in three steps: it reads the
// arguments in order, builds the drive table, and then checks the options against each other and
// against that table. Options may come in any order because whatever depends on another option
// waits for the later steps. The first error is kept and stops the work. UserCount also serves the
// answers file, and HostUsage holds the help text.
bool IsDriveLetter(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) && c < 0x7F;
}

// "X:\..." with a drive letter.
bool IsAbsoluteDosPath(std::string_view path) {
  // The length is tested first, so the three characters may be read. "C:\" passes, while
  // "C:TALVEK" fails for want of the backslash.
  return path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == ':' && path[2] == '\\';
}

// A relative directory is resolved against the working directory, which may have been removed.
std::string UnresolvableDirectory(const std::string& what) {
  return what +
         ": a relative directory, but the working directory no longer exists; give an "
         "absolute one";
}

// Serves one command line: index_ moves through the arguments and Parse moves result_ out, so a
// second call to Parse would find both used up.
class OptionParser {
 public:
  explicit OptionParser(const std::vector<std::string>& arguments) : arguments_(arguments) {}

  HostOptionsResult Parse(const char* drives_environment) {
    while (index_ < arguments_.size() && result_.error.empty()) ParseOne();
    // Help, version and the printer list need no drives, so they return before the missing drive
    // would be an error. The arguments behind them have been read by then, and a wrong one among
    // them still gives an error.
    if (!result_.error.empty() || options().help || options().version || options().list_printers)
      return std::move(result_);
    BuildDriveTable(drives_environment);
    if (result_.error.empty()) Check();
    return std::move(result_);
  }

 private:
  HostOptions& options() { return result_.options; }

  void ParseOne() {
    // The index moves past the option first, so that value() below finds the option's value at
    // index_.
    std::string argument = arguments_[index_++];
    std::optional<std::string> inline_value;
    if (argument.rfind("--", 0) == 0) {
      // Splits at the first "=" only: "--drive=C=/srv/dos-c" is the option "--drive" with the
      // value "C=/srv/dos-c". Short options are not split, so "-h=1" is unknown.
      std::size_t equals = argument.find('=');
      if (equals != std::string::npos) {
        inline_value = argument.substr(equals + 1);
        argument.resize(equals);
      }
    }
    // Gives the text behind "=" if there was one, even when it is empty, and otherwise takes the
    // next argument, whatever it looks like: in "--cd --mono" the word "--mono" becomes the
    // directory. With nothing left it reports the error and returns no value, and the branches
    // below then set nothing.
    auto value = [&]() -> std::optional<std::string> {
      if (inline_value) return inline_value;
      if (index_ < arguments_.size()) return arguments_[index_++];
      Fail(Printable(argument) + " needs a value");
      return std::nullopt;
    };
    // "--mono=yes" is refused instead of having its value ignored.
    auto flag = [&](bool& target) {
      if (inline_value) return Fail(Printable(argument) + " takes no value");
      target = true;
    };

    // An option given twice is no error; the later value replaces the earlier one. For --drive and
    // --label this holds for each letter.
    if (argument == "--drive") {
      if (auto v = value()) AddDrive(*v);
    } else if (argument == "--label") {
      if (auto v = value()) AddLabel(*v);
    } else if (argument == "--cd") {
      if (auto v = value()) options().start_directory = *v;
    } else if (argument == "--program") {
      if (auto v = value()) options().program_path = *v;
    } else if (argument == "--keys") {
      if (auto v = value()) {
        options().keys_file = *v;
        // Either source of input makes the run headless, and Check goes by this flag. That both
        // were given is found out only there.
        options().headless = true;
      }
    } else if (argument == "--answers") {
      if (auto v = value()) {
        options().answers_file = *v;
        options().headless = true;
      }
    } else if (argument == "--screen") {
      if (auto v = value()) options().screen_file = *v;
    } else if (argument == "--trace") {
      if (auto v = value()) options().trace_file = *v;
    } else if (argument == "--record") {
      if (auto v = value()) options().record_file = *v;
    } else if (argument == "--dos-engine") {
      if (auto v = value()) options().dos_engine = *v;
    } else if (argument == "--dos-sandbox") {
      if (auto v = value()) SetDosSandbox(*v);
    } else if (argument == "--child-timeout") {
      if (auto v = value()) SetChildTimeout(*v);
    } else if (argument == "--demo") {
      if (auto v = value()) options().demo_directory = *v;
    } else if (argument == "--users") {
      if (auto v = value()) SetUsers(*v);
    } else if (argument == "--mono") {
      flag(options().monochrome);
    } else if (argument == "--screen-on-wait") {
      flag(options().screen_on_wait);
    } else if (argument == "--real-time") {
      flag(options().real_time);
    } else if (argument == "--list-printers") {
      flag(options().list_printers);
    } else if (argument == "--help" || argument == "-h") {
      flag(options().help);
    } else if (argument == "--version" || argument == "-V") {
      flag(options().version);
    } else {
      Fail("unknown option " + Printable(argument));
    }
  }

  void AddDrive(const std::string& text) {
    // At least a letter, "=" and one more character, so "C=" without a directory is refused.
    if (text.size() < 3 || !IsDriveLetter(text[0]) || text[1] != '=') {
      return Fail("--drive " + Printable(text) +
                  ": expected X=DIR, a drive letter and a host directory or image file");
    }
    // Only noted here. BuildDriveTable enters these last, so that they win over the environment
    // and the demo wherever they stand on the command line. The upper-case key makes "c=" and "C="
    // the same drive.
    drive_options_[AsciiUpper(text[0])] = text.substr(2);
  }

  void AddLabel(const std::string& text) {
    if (text.size() < 3 || !IsDriveLetter(text[0]) || text[1] != '=') {
      return Fail("--label " + Printable(text) + ": expected X=NAME, a drive letter and a label");
    }
    // Checks the label alone. Whether its drive is mapped has to wait for Check, since a --drive
    // may still follow and the table is not built yet.
    std::optional<std::string> label = VolumeLabelOfText(text.substr(2));
    if (!label) {
      return Fail("--label " + Printable(text) +
                  ": a label is 1 to 11 characters of code page 437, without * ? / \\ | . , ; : "
                  "+ = [ ] < > \"");
    }
    result_.options.volume_labels[AsciiUpper(text[0])] = *label;
  }

  void SetDosSandbox(const std::string& text) {
    if (text != "on" && text != "off")
      return Fail("--dos-sandbox " + Printable(text) + ": expected on or off");
    options().dos_sandbox = text == "on";
  }

  void SetChildTimeout(const std::string& text) {
    // Whole seconds, 1 or more; a day at most, far beyond any tool's need.
    constexpr int kLongest = 86400;
    int seconds = 0;
    // At most five digits keeps the number at 99999 or below, so std::stoi can neither overflow
    // nor throw. Signs and blanks are refused because they are no digits; 90000 gets this far and
    // fails at the upper limit.
    bool digits = !text.empty() && text.size() <= 5;
    for (char c : text) digits = digits && c >= '0' && c <= '9';
    if (digits) seconds = std::stoi(text);
    if (!digits || seconds < 1 || seconds > kLongest) {
      return Fail("--child-timeout " + Printable(text) +
                  ": expected whole seconds from 1 to 86400");
    }
    options().child_timeout_seconds = seconds;
  }

  void SetUsers(const std::string& text) {
    const std::optional<int> users = UserCount(text);
    if (!users) return Fail("--users " + text + ": expected a number from 1 to 255");
    options().users = *users;
    // Marks that the number came from the command line, which the number alone cannot show when it
    // equals the default.
    options().users_given = true;
  }

  // The order decides which source wins: first the environment, then --demo for A and C, then the
  // --drive options. A later entry for a letter replaces the earlier one.
  void BuildDriveTable(const char* drives_environment) {
    DriveTable& drives = options().drives;
    // Tells the two ways apart in which the variable can fail: filled, it is the directory that
    // could not be resolved; empty, the text itself is malformed.
    std::string unresolved;
    // A variable that is not set and one that is empty both mean no entries.
    if (drives_environment && *drives_environment &&
        !drives.ParseEnvironment(drives_environment, &unresolved)) {
      if (!unresolved.empty())
        return Fail(UnresolvableDirectory("TALVEK_DRIVES: " + Printable(unresolved)));
      return Fail("TALVEK_DRIVES=" + Printable(drives_environment) +
                  ": expected entries X=DIR separated by ';'");
    }
    if (!options().demo_directory.empty()) {
      std::filesystem::path demo = options().demo_directory;
      if (!drives.Map('A', demo / "A") || !drives.Map('C', demo / "C"))
        return Fail(UnresolvableDirectory("--demo " + Printable(options().demo_directory)));
      // As a user starts it: from the diskette, or from the directory given, where the
      // installation put its own copy.
      std::string& start = options().start_directory;
      // Only a missing --cd is filled in. It also ensures that start is not empty, which
      // start.back() below relies on.
      if (start.empty()) start = "A:\\";
      // Adds a backslash only where one is missing: "A:\" gives "A:\EINRICHT.EXE" and "C:\TALVEK"
      // gives "C:\TALVEK\EINRICHT.EXE".
      if (options().program_path.empty())
        options().program_path = start + (start.back() == '\\' ? "" : "\\") + "EINRICHT.EXE";
    }
    for (const auto& [letter, directory] : drive_options_) {
      if (!drives.Map(letter, directory))
        return Fail(UnresolvableDirectory("--drive " + std::string(1, letter) + "=" +
                                          Printable(directory)));
    }
  }

  // Needs the finished drive table. It does more than check: the paths of --cd and --program are
  // converted to code page 437 in place, so code that runs after it sees them in that form.
  void Check() {
    const HostOptions& o = result_.options;
    // Comes first, because without any drive the later tests would blame a label or a path for not
    // being mapped.
    if (o.drives.Entries().empty()) {
      return Fail("no drive is mapped: give --drive X=DIR, TALVEK_DRIVES or --demo DIR");
    }
    for (const auto& [letter, label] : o.volume_labels) {
      if (!o.drives.IsMapped(letter))
        return Fail(std::string("--label ") + letter + "=: drive " + letter + " is not mapped");
      // A label can be given only to a drive that is a host directory; images and diskettes bring
      // their own.
      if (o.drives.KindOf(letter) != DriveKind::kDirectory) {
        const bool device = o.drives.KindOf(letter) == DriveKind::kDevice;
        return Fail(std::string("--label ") + letter + "=: drive " + letter +
                    (device ? " is a diskette drive, whose diskette holds its own label"
                            : " is an image, which holds its own label"));
      }
    }
    // The pairs hold references, so assigning to path in the loop changes the option itself.
    for (const auto& [name, path] :
         {std::pair<const char*, std::string&>{"--cd", options().start_directory},
          std::pair<const char*, std::string&>{"--program", options().program_path}}) {
      if (path.empty()) continue;
      // A copy of what was typed, for the messages and the comparison below; path itself is about
      // to be overwritten.
      const std::string typed = path;
      if (!IsAbsoluteDosPath(typed)) {
        return Fail(std::string(name) + " " + Printable(typed) +
                    ": expected a DOS path such as C:\\TALVEK");
      }
      // A DOS path in code page 437, as DOS would be given it.
      path = Utf8ToCp437(typed);
      // A character the code page lacks is lost in the conversion and does not come back: "C:\€"
      // becomes "C:\?", which differs from what was typed.
      if (Cp437ToUtf8(path) != typed) {
        return Fail(std::string(name) + " " + Printable(typed) +
                    ": holds a character that code page 437 lacks");
      }
      // The first byte is an ASCII letter, as tested above, and the conversion leaves it as it
      // was, so it can serve as the drive letter in either encoding.
      if (!o.drives.IsMapped(AsciiUpper(path[0]))) {
        return Fail(std::string(name) + " " + Printable(typed) + ": drive " + AsciiUpper(path[0]) +
                    " is not mapped");
      }
    }
    if (!o.keys_file.empty() && !o.answers_file.empty())
      return Fail("--keys and --answers do not go together: give one of them");
    // These three options affect only headless runs. On a terminal they are refused instead of
    // being silently ignored; --record is the reverse case.
    if (!o.headless) {
      if (!o.screen_file.empty()) return Fail("--screen needs --keys or --answers");
      if (o.screen_on_wait) return Fail("--screen-on-wait needs --keys or --answers");
      if (o.real_time) return Fail("--real-time needs --keys or --answers");
    } else if (!o.record_file.empty()) {
      // One of the two file names is set in a headless run, so an empty keys_file means that
      // --answers is the option to name.
      return Fail("--record records a terminal session and does not go with " +
                  std::string(o.keys_file.empty() ? "--answers" : "--keys"));
    }
    // Without --keys, standard output is the terminal the session is shown on.
    if (o.record_file == "-")
      return Fail("--record -: the session is on standard output; name a file");
    // A headless run leaves standard output free, so there "-" is allowed for the trace.
    if (!o.headless && o.trace_file == "-")
      return Fail(
          "--trace -: the session is on standard output; name a file or give --keys or "
          "--answers");
    CheckOutputsApart();
  }

  // Two outputs on one file would overwrite each other.
  void CheckOutputsApart() {
    const HostOptions& o = result_.options;
    // The option names stand beside the values for the message. A new option that writes a file
    // belongs in this list, or its clash with the others goes unnoticed.
    const std::pair<const char*, const std::string*> outputs[] = {
        {"--trace", &o.trace_file}, {"--screen", &o.screen_file}, {"--record", &o.record_file}};
    for (std::size_t i = 0; i < std::size(outputs); ++i) {
      // Starting at i + 1 compares each pair once and no file with itself: trace with screen,
      // trace with record, screen with record.
      for (std::size_t k = i + 1; k < std::size(outputs); ++k) {
        const std::string& first = *outputs[i].second;
        const std::string& second = *outputs[k].second;
        // An empty name means the option was not given, so two of them are no clash.
        if (first.empty() || second.empty() || !SameOutputFile(first, second)) continue;
        return Fail(std::string(outputs[i].first) + " " + Printable(first) + " and " +
                    outputs[k].first + " " + Printable(second) + " name the same file");
      }
    }
  }

  // Keeps the first error, so a later one cannot hide the cause.
  void Fail(const std::string& error) {
    if (result_.error.empty()) result_.error = error;
  }

  // A reference, not a copy: the caller's vector must outlive the parser.
  const std::vector<std::string>& arguments_;
  // The next argument not yet read.
  std::size_t index_ = 0;
  // The --drive values by upper-case letter, held until BuildDriveTable runs.
  std::map<char, std::string> drive_options_;
  HostOptionsResult result_;
};

}  // namespace

std::optional<int> UserCount(std::string_view text) {
  // At most three digits keeps std::stoi at 999 or below, so it cannot overflow. Leading zeros
  // pass: "007" is 7.
  const bool digits = !text.empty() && text.size() <= 3 &&
                      text.find_first_not_of("0123456789") == std::string_view::npos;
  // Text that is no number becomes 0, which the range test then refuses together with a real 0 and
  // with 256 and above.
  const int users = digits ? std::stoi(std::string(text)) : 0;
  if (users < 1 || users > 255) return std::nullopt;
  return users;
}

// The parser is a temporary that lives until the result is returned, so its reference to arguments
// stays valid for the whole parse.
HostOptionsResult ParseHostOptions(const std::vector<std::string>& arguments,
                                   const char* drives_environment) {
  return OptionParser(arguments).Parse(drives_environment);
}

// Nothing ties this text to the code. A change to the options in ParseOne, to the limits in
// UserCount and SetChildTimeout, or to the names the answers file accepts has to be repeated here
// by hand.
std::string HostUsage() {
  // In a raw string, backslashes and quotes stand for themselves and line breaks count as written.
  // A closing parenthesis directly followed by a quote would end the text early.
  return R"(usage: einricht [--drive X=DIR|IMAGE]... [--label X=NAME]... [--cd X:\PATH]
                [--program X:\PATH] [--mono] [--users N] [--keys FILE]
                [--screen FILE] [--screen-on-wait] [--trace FILE]
                [--real-time] [--record FILE] [--dos-engine PROGRAM]
                [--dos-sandbox=off] [--child-timeout SECONDS] [--answers FILE]
                [--list-printers] [--demo DIR] [-h|--help] [-V|--version]

Installs TALVEK from its installation diskettes, or adds printers to an
installation, in 80x25 text dialogs: on a terminal, or headless with an
answers file or a key script in place of the keyboard.

options:
  --drive X=DIR      map DOS drive X to the host directory DIR (repeatable;
                     overrides the entry for X in TALVEK_DRIVES="A=DIR;C=DIR")
  --drive X=IMAGE    map DOS drive X read-only to a FAT12/FAT16 diskette or
                     disk image file
  --label X=NAME     give the directory drive X the volume label NAME (a
                     diskette copied file by file has lost its own)
  --cd X:\PATH       the current drive and directory at start
  --program X:\PATH  the path the program is started from (default: its own
                     path on a mapped drive, else EINRICHT.EXE in the start
                     directory)
  --mono             report a monochrome display
  --users N          the number of network users of a fresh installation
                     (1 to 255, default 1)
  --answers FILE     run headless: each question takes its answer from the
                     answers file FILE (- for standard input)
  --keys FILE        run headless: keys from the key script FILE (- for
                     standard input); not with --answers
  --screen FILE      headless: write the screen to FILE at each <screen> and
                     at exit (- for standard output)
  --screen-on-wait   headless: also write the screen at the start of every wait
  --trace FILE       write the trace of waits, file changes and child runs to
                     FILE (- for standard output)
  --real-time        headless: let waits really pass
  --record FILE      on a terminal: record the session to FILE as an asciicast
  --dos-engine PROGRAM  the DOS engine for DOS programs (default:
                     TALVEK_DOS_ENGINE, else dosbox from PATH)
  --dos-sandbox=off  run the DOS engine without its sandbox (bubblewrap): a DOS
                     program can then reach every file einricht may touch
  --child-timeout SECONDS  stop a child program still running after SECONDS
                     (1 to 86400, default 600; a DOS program's key waits
                     do not count)
  --demo DIR         create a demo world in DIR if missing, start from its
                     diskette
  --list-printers    list the printer types with their numbers
  -h, --help         show this help
  -V, --version      show the version

answers file: one answer a line, name = value; a line starting with # is a
comment; names in any case
  path = C:\TALVEK    the target directory
  printers = 1, DeskJet  the printer types: numbers or words of their labels
                     as --list-printers shows them (adding printers: all
                     the types wanted)
  users = N          as --users
  old-fonts = delete|keep  the fonts of an earlier version, when asked
  drive = A|B        the diskette drive, when asked (adding printers)
  confirm = yes|no   at the summary (default yes; no cancels)
  dos-keys = TEXT    keys typed into DOS programs in order; <Return>, <Esc> ...
                     as in a key script, <#60> types <

key script: tokens separated by blanks; a line starting with ; is a comment
  "text"             type each character (\" and \\ escape)
  <Name>             one key: Return Esc Backspace Tab Space Ctrl-A..Ctrl-Z
                     F1..F12 Up Down Left Right Home End PgUp PgDn Ins Del;
                     Shift-, Ctrl- or Alt- before those from F1 on,
                     Alt-A..Alt-Z, Alt-0..Alt-9, Shift-Tab (for DOS programs)
  #N                 the raw byte N (0-255)
  <ahead>            type the next key ahead of the program's asking
  <screen>           write the screen when the program next waits for a key

exit codes:
  0                  finished: installed, or the add-printer menu was left
  1                  failed (the reason is on the last screen)
  2                  cancelled by the user (Ctrl-C at any question)
  other              the DOS result code of a failed change of directory
  64                 wrong options
  65                 headless: the key script ran out, or a question had no
                     answer or refused it
  70                 an internal error
  74                 finished, but an output file is incomplete

examples:
  einricht --drive A=/media/diskette --drive C=/srv/dos-c
      install in this terminal from the diskette in A: onto C:
  einricht --drive A=/media/diskette --drive C=/srv/dos-c \
           --answers install.answers --trace install.log
      install unattended: with install.answers holding the lines
      path = C:\TALVEK, printers = DeskJet and old-fonts = keep
  einricht --drive A=/media/diskette --drive C=/srv/dos-c \
           --keys install.keys --trace install.log
      the same by keys: with install.keys holding
      <Return> <Return> <Esc> <Return>, it takes the proposed path and the
      first printer and confirms the summary
)";
}

}  // namespace einricht
