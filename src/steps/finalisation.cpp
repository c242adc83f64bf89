// The last step of both modes: the configuration tool and the font initialisation tool run with
// the installation path and the chosen printers, then the closing message.
#include "steps/finalisation.h"

#include <algorithm>
#include <string>

#include "services/endings.h"
#include "services/file_queries.h"
#include "shared/console_writes.h"
#include "shared/program_state.h"
#include "shared/texts.h"
#include "steps/child_runner.h"

namespace einricht {
namespace {

// Runs the application's own tools as child programs, one after the other, and then writes the
// closing message. A fresh installation takes the configuration tool through all handled users
// with /new and only then, in a second pass, with /printer; when printers are added, a single
// /printer run takes the place of both passes. The font tool follows once. The tools run between
// the release of memory with the first vector swap and the second swap with the reclaim.
constexpr std::size_t kTailLength = 126;
// The per-user loops count with one byte.
constexpr int kMostUsersHandled = 255;

void ChangeTo(const std::string& directory) {
  RunTimeIoCheck(platform.dos->ChangeDirectory(Cut(directory, kPathLength)));
}

// EndIfChildNotRun passes a missing program in silence, so every call here needs RequireFile
// before it. A tail longer than 126 characters is cut.
void RunTool(const std::string& program, const std::string& tail) {
  const std::string path = Cut(program, kPathLength);
  EndIfChildNotRun(path, RunChildProgram(path, Cut(tail, kTailLength)));
}

std::string UserDirectory(const std::string& path, int user) {
  return Cut(path + "\\USER_" + std::to_string(user), kPathLength);
}

}  // namespace

void FinishInstallation(std::string_view directory, const PrinterSet& printers, InstallMode mode,
                        std::uint16_t user_count) {
  Console& console = *platform.console;
  console.RestoreTextMode();
  console.ClearScreen();

  std::string path = Cut(directory, kPathLength);
  if (!path.empty() && path.back() == '\\') path.pop_back();
  const bool fresh = mode == InstallMode::kFreshInstallation;
  // Signed, as the other steps count it.
  const int users = static_cast<std::int16_t>(user_count);
  const int users_handled = std::min(users, kMostUsersHandled);
  const std::string configuration_tool = path + "\\ANLAGE.EXE";
  const std::string font_tool = path + "\\typstart.exe";

  if (fresh) ChangeTo(path);
  ReleaseMemoryForChild();
  // The same call after the last tool swaps the vectors back, so the two calls must stay paired
  // around the child runs.
  platform.dos->SwapInterruptVectors();

  if (fresh) {
    if (users > 1) {
      for (int i = 1; i <= users_handled; ++i) {
        ChangeTo(UserDirectory(path, i));
        RequireFile(configuration_tool);
        RunTool(configuration_tool,
                " /new " + path + "\\ " + path + "\\USER_" + std::to_string(i) + "\\");
      }
    } else {
      RequireFile(configuration_tool);
      RunTool(configuration_tool, " /new " + path + "\\");
    }
  }

  const std::string flags = PrinterFlagString(printers);
  // The tail is the same for each user here; only the current directory tells these runs apart, so
  // ChangeTo must come before RunTool.
  if (fresh && users > 1) {
    for (int i = 1; i <= users_handled; ++i) {
      ChangeTo(UserDirectory(path, i));
      RequireFile(configuration_tool);
      RunTool(configuration_tool, " /printer " + flags);
    }
  } else {
    RequireFile(configuration_tool);
    RunTool(path + "\\anlage.exe", " /printer " + flags);
  }

  // With several users the font tool starts in USER_1, in either mode; afterwards the installation
  // path is current again.
  ChangeTo(users > 1 ? UserDirectory(path, 1) : path);
  RequireFile(font_tool);
  RunTool(font_tool, "");
  ChangeTo(path);

  platform.dos->SwapInterruptVectors();
  ReclaimMemoryAfterChild();

  // What the installation and its tools wrote is on the disk before the message says so.
  IoStatus = static_cast<std::int16_t>(platform.dos->DiskReset());
  IoCheckSilent();

  console.NormalVideo();
  if (!fresh) {
    WriteLine(Text("Die Schriften sind fertig installiert!"));
  } else if (users == 1) {
    WriteLine(Text("Das System ist fertig installiert!"));
    WriteLine(Text("Sie können das Programm durch Eingabe von"));
    WriteLine(Text("TALVEK Return-Taste starten."));
  } else {
    WriteLine(Text("Das System ist fertig installiert!"));
    WriteLine(Text("Die Benutzer können das Programm durch Eingabe von"));
    WriteLine("user_1 bis user_" + std::to_string(user_count) + " + Return-Taste starten.");
  }
}

}  // namespace einricht
