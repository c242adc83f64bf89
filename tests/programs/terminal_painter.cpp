// Paints a screen through the terminal console, for the terminal smoke test that runs it in a
// real terminal: painter MODE FILE. It writes FILE.ready once the screen is drawn, then
// keys:  reads keys up to Esc, each code a line of FILE;
// wait:  reads keys until it is ended by a signal (its pid is in FILE.pid);
// abort: aborts at the first key;
// crash: touches a forbidden page at the first key;
// child: hands the terminal to a shell that records its modes in FILE.child and scribbles on
//        the screen, takes it back, then reads keys as `keys`.
// dos-MODE: as MODE, from the first key on as while a DOS program runs (FILE.dos says so), with
//        the keys' mode DOS programs read in; `dos-keys` ends the DOS program at the Esc.
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/console.h"
#include "platform/ending/process_end.h"
#include "platform/host/host_bios.h"
#include "platform/terminal/terminal_console.h"
#include "platform/text/cp437.h"
#include "platform/trace.h"

namespace {

using namespace einricht;

void Paint(TerminalConsole& console, HostBios& bios) {
  console.SetBackground(kBlack);
  console.SetTextColour(kWhite);
  console.ClearScreen();
  console.SetTextColour(kYellow);
  console.SetBackground(kBlue);
  console.MoveCursor(10, 5);
  console.Write(Text("╔══════════════╗"));
  console.MoveCursor(10, 6);
  console.Write(Text("║ Grüße, Welt! ║"));
  console.MoveCursor(10, 7);
  console.Write(Text("╚══════════════╝"));
  console.SetTextColour(kBlack);
  console.SetBackground(kLightGrey);
  console.MoveCursor(10, 10);
  console.Write("Auswahl");
  console.SetBackground(kBlack);
  console.SetTextColour(kLightGrey);
  console.MoveCursor(10, 12);
  console.Write("grau");
  console.SetTextColour(kYellow);
  console.MoveCursor(1, 24);
  console.Write("Statuszeile\a");
  console.SetTextColour(kWhite);
  bios.SetCursorShape({0x61, 0});
  console.Wait(50);  // frames follow the model: a state that lasts 40 ms is on the terminal
}

void Touch(const std::string& path, const std::string& text = "") {
  std::ofstream(path) << text;
}

void ReadKeysUntilEsc(TerminalConsole& console, const std::string& file) {
  for (;;) {
    int key = console.ReadKey();
    std::ofstream(file, std::ios::app) << key << '\n';
    if (key == 27) return;
  }
}

void RunChild(TerminalConsole& console, const std::string& file) {
  console.ReleaseTerminal();
  pid_t child = fork();
  if (child == 0) {
    std::string command = "stty -a > '" + file + ".child'; printf 'CHILD-WAS-HERE\\n'";
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  console.ReclaimTerminal();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: terminal_painter [dos-]keys|wait|abort|crash|child FILE\n");
    return 64;
  }
  std::string mode = argv[1], file = argv[2];
  const bool dos = mode.starts_with("dos-");
  if (dos) mode.erase(0, 4);
  Trace trace(file + ".trace");
  try {
    TerminalConsole console(trace);
    if (Result<> started = console.Start(); !started) {
      std::fprintf(stderr, "terminal_painter: %s\n", started.reason().c_str());
      return 64;
    }
    HostBios bios(console.Screen(), 1, false);
    Paint(console, bios);
    if (mode == "child") RunChild(console, file);
    Touch(file + ".pid", std::to_string(getpid()));
    Touch(file + ".ready");
    if (dos) {
      console.ReadKey();
      console.BeginDosChild("C:\\TALVEK\\SYS.EXE");
      Touch(file + ".dos");
    }
    if (mode == "abort") {
      console.ReadKey();
      std::abort();
    }
    if (mode == "crash") {
      console.ReadKey();
      // A page that may not be touched: a fault the sanitizers do not see coming.
      void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      *static_cast<volatile int*>(page) = 1;
    }
    if (mode == "wait") {
      for (;;) console.ReadKey();
    }
    ReadKeysUntilEsc(console, file);
    if (dos) console.EndDosChild();
  } catch (const ProcessEnd& end) {
    return end.exit_code;
  }
  return 0;
}
