#include "launch/host_options.h"

#include <cctype>
#include <filesystem>
#include <map>
#include <optional>

namespace einricht {
namespace {

bool IsDriveLetter(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) && c < 0x7F;
}

// "X:\..." with a drive letter.
bool IsAbsoluteDosPath(std::string_view path) {
  return path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == ':' && path[2] == '\\';
}

char Upper(char c) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

class OptionParser {
 public:
  explicit OptionParser(const std::vector<std::string>& arguments) : arguments_(arguments) {}

  HostOptionsResult Parse(const char* drives_environment) {
    while (index_ < arguments_.size() && result_.error.empty()) ParseOne();
    if (!result_.error.empty() || options().help || options().version) return std::move(result_);
    BuildDriveTable(drives_environment);
    if (result_.error.empty()) Check();
    return std::move(result_);
  }

 private:
  HostOptions& options() { return result_.options; }

  void ParseOne() {
    std::string argument = arguments_[index_++];
    std::optional<std::string> inline_value;
    if (argument.rfind("--", 0) == 0) {
      std::size_t equals = argument.find('=');
      if (equals != std::string::npos) {
        inline_value = argument.substr(equals + 1);
        argument.resize(equals);
      }
    }
    auto value = [&]() -> std::optional<std::string> {
      if (inline_value) return inline_value;
      if (index_ < arguments_.size()) return arguments_[index_++];
      Fail(argument + " needs a value");
      return std::nullopt;
    };
    auto flag = [&](bool& target) {
      if (inline_value) return Fail(argument + " takes no value");
      target = true;
    };

    if (argument == "--drive") {
      if (auto v = value()) AddDrive(*v);
    } else if (argument == "--cd") {
      if (auto v = value()) options().start_directory = *v;
    } else if (argument == "--program") {
      if (auto v = value()) options().program_path = *v;
    } else if (argument == "--keys") {
      if (auto v = value()) {
        options().keys_file = *v;
        options().headless = true;
      }
    } else if (argument == "--screen") {
      if (auto v = value()) options().screen_file = *v;
    } else if (argument == "--trace") {
      if (auto v = value()) options().trace_file = *v;
    } else if (argument == "--record") {
      if (auto v = value()) options().record_file = *v;
    } else if (argument == "--demo") {
      if (auto v = value()) options().demo_directory = *v;
    } else if (argument == "--mono") {
      flag(options().monochrome);
    } else if (argument == "--screen-on-wait") {
      flag(options().screen_on_wait);
    } else if (argument == "--real-time") {
      flag(options().real_time);
    } else if (argument == "--help" || argument == "-h") {
      flag(options().help);
    } else if (argument == "--version") {
      flag(options().version);
    } else {
      Fail("unknown option " + argument);
    }
  }

  void AddDrive(const std::string& text) {
    if (text.size() < 3 || !IsDriveLetter(text[0]) || text[1] != '=') {
      return Fail("--drive " + text + ": expected X=DIR, a drive letter and a host directory or image file");
    }
    drive_options_[Upper(text[0])] = text.substr(2);
  }

  void BuildDriveTable(const char* drives_environment) {
    DriveTable& drives = options().drives;
    if (drives_environment && *drives_environment && !drives.ParseEnvironment(drives_environment)) {
      return Fail(std::string("TALVEK_DRIVES=") + drives_environment +
                  ": expected entries X=DIR separated by ';'");
    }
    if (!options().demo_directory.empty()) {
      std::filesystem::path demo = options().demo_directory;
      drives.Map('A', demo / "A");
      drives.Map('C', demo / "C");
      // As a user starts it: from the diskette, or from the directory given, where the
      // installation put its own copy.
      std::string& start = options().start_directory;
      if (start.empty()) start = "A:\\";
      if (options().program_path.empty())
        options().program_path = start + (start.back() == '\\' ? "" : "\\") + "EINRICHT.EXE";
    }
    for (const auto& [letter, directory] : drive_options_) drives.Map(letter, directory);
  }

  void Check() {
    const HostOptions& o = result_.options;
    if (o.drives.Entries().empty()) {
      return Fail("no drive is mapped: give --drive X=DIR, TALVEK_DRIVES or --demo DIR");
    }
    for (const auto& [name, path] :
         {std::pair<const char*, const std::string&>{"--cd", o.start_directory},
          std::pair<const char*, const std::string&>{"--program", o.program_path}}) {
      if (path.empty()) continue;
      if (!IsAbsoluteDosPath(path)) {
        return Fail(std::string(name) + " " + path + ": expected a DOS path such as C:\\TALVEK");
      }
      if (!o.drives.IsMapped(Upper(path[0]))) {
        return Fail(std::string(name) + " " + path + ": drive " + Upper(path[0]) +
                    " is not mapped");
      }
    }
    if (!o.headless) {
      if (!o.screen_file.empty()) return Fail("--screen needs --keys");
      if (o.screen_on_wait) return Fail("--screen-on-wait needs --keys");
      if (o.real_time) return Fail("--real-time needs --keys");
    } else if (!o.record_file.empty()) {
      return Fail("--record records a terminal session and does not go with --keys");
    }
  }

  void Fail(const std::string& error) {
    if (result_.error.empty()) result_.error = error;
  }

  const std::vector<std::string>& arguments_;
  std::size_t index_ = 0;
  std::map<char, std::string> drive_options_;
  HostOptionsResult result_;
};

}  // namespace

HostOptionsResult ParseHostOptions(const std::vector<std::string>& arguments,
                                   const char* drives_environment) {
  return OptionParser(arguments).Parse(drives_environment);
}

std::string HostUsage() {
  return R"(usage: einricht [--drive X=DIR|IMAGE]... [--cd X:\PATH] [--program X:\PATH]
                [--mono] [--keys FILE] [--screen FILE] [--screen-on-wait] [--trace FILE]
                [--real-time] [--record FILE] [--demo DIR] [--help] [--version]

  --drive X=DIR     map DOS drive X to the host directory DIR (repeatable; overrides
                    the entry for X in TALVEK_DRIVES="A=DIR;C=DIR")
  --drive X=IMAGE   map DOS drive X read-only to a FAT12/FAT16 diskette or disk image
  --cd X:\PATH      the current drive and directory at start
  --program X:\PATH the path the program is started from (default: its own path if it
                    lies on a mapped drive, else EINRICHT.EXE in the start directory)
  --mono            report a monochrome display
  --keys FILE       run headless: keys from the key script FILE (- for standard input)
  --screen FILE     headless: write the screen to FILE at each <screen> and at exit
  --screen-on-wait  headless: also write the screen at the start of every wait
  --trace FILE      write the trace of waits, file changes and child runs to FILE
  --real-time       headless: let waits really pass
  --record FILE     on a terminal: record the session to FILE as an asciicast (v2)
  --demo DIR        create a demo world in DIR if missing and start from its diskette
  --help            show this help
  --version         show the version
)";
}

}  // namespace einricht
