// The real binary with DOS children run by the real DOS engine: a fresh installation from the
// DOS demo world, the add-printer mode over it, an engine that is missing, and a program that
// waits for a key until the child timeout stops it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "e2e/e2e_world.h"
#include "platform/exit_codes.h"
#include "support/dos_programs.h"

namespace einricht::e2e {
namespace {

using testing::DosProgram;
using testing::DosProgramsDirectory;

// The run starts on the diskette drive, which leads to a fresh installation. The tests append
// their own options to a copy.
const std::vector<std::string> kFromTheDiskette = {"--cd", "A:\\", "--program", "A:\\EINRICHT.EXE"};
// The same program started from the installed directory, which leads to the add-printer mode
// instead.
const std::vector<std::string> kInstalled = {"--cd", "C:\\TALVEK", "--program",
                                             "C:\\TALVEK\\EINRICHT.EXE"};
// The proposed path, the DeskJet (type 7), the list left, the summary confirmed.
constexpr char kInstallKeys[] = "<Return> <Up> <Return> <Esc> <Return>";

// TreeSnapshot is a std::map, so the paths come out in byte order whatever order the directory was
// read in. An expected list compared with the result has to be written in that order, and it must
// name directories too, since a snapshot has entries for them.
std::vector<std::string> Paths(const TreeSnapshot& tree) {
  std::vector<std::string> paths;
  for (const auto& [path, content] : tree) paths.push_back(path);
  return paths;
}

// One world carries both runs, because the add-printer run needs the tree, flag file and logs that
// the fresh installation leaves. The logs show which directory each tool ran in and which tail it
// got.
TEST(DosE2eTest, FreshInstallationWhereEveryArchiveAndToolIsADosProgram) {
  SKIP_WITHOUT_DOS();
  E2eWorld world;
  world.MakeDosDemoWorld(DosProgramsDirectory());
  // One archive ends with errorlevel 3 and unpacks nothing: the run is traced and not examined.
  world.WriteFile('A', "TALVEK/SYS/SYS.EXE", DosProgram("LEVEL3.COM"));
  const RunResult result = world.Run(kInstallKeys, kFromTheDiskette);
  ASSERT_EQ(result.exit_code, kExitFinished) << result.TraceText() << result.output;

  // Four archives, the font program, then the tools. The whole list is compared, so an additional
  // run fails the test as much as a missing one. The -> 3 in fourth place is followed by further
  // runs and the exit code is still kExitFinished: an errorlevel does not stop the installation.
  const std::vector<std::string> runs = {
      "run C:\\TALVEK\\TK.EXE \"\" in C:\\TALVEK -> 0",
      "run C:\\TALVEK\\TEXTE\\TXT.EXE \"\" in C:\\TALVEK\\TEXTE -> 0",
      "run C:\\TALVEK\\TEXTE\\HANDBUCH\\HANDBUCH.EXE \"\" in C:\\TALVEK\\TEXTE\\HANDBUCH -> 0",
      "run C:\\TALVEK\\SYS\\SYS.EXE \"\" in C:\\TALVEK\\SYS -> 3",
      "run C:\\TALVEK\\FONTS\\PACK.EXE \"\" in C:\\TALVEK\\FONTS -> 0",
      "run C:\\TALVEK\\ANLAGE.EXE \" /new C:\\TALVEK\\\" in C:\\TALVEK -> 0",
      "run C:\\TALVEK\\anlage.exe \" /printer 0000001\" in C:\\TALVEK -> 0",
      "run C:\\TALVEK\\typstart.exe \"\" in C:\\TALVEK -> 0",
  };
  EXPECT_EQ(result.TraceStarting("run "), runs) << result.TraceText();

  const std::vector<std::string> tree = {
      "TALVEK",
      "TALVEK/ANLAGE.DAT",
      "TALVEK/ANLAGE.EXE",
      "TALVEK/ANLAGE.LOG",
      "TALVEK/DB",
      "TALVEK/EINRICHT.EXE",
      "TALVEK/FONTS",
      "TALVEK/FONTS/ANTIQUA.LAS",
      "TALVEK/FONTS/BILD.SCR",
      "TALVEK/FONTS/BILDFETT.SCR",
      "TALVEK/FONTS/LASER",
      "TALVEK/FONTS/LASER/KURSIV.LAS",
      "TALVEK/LIESMICH.TXT",
      "TALVEK/PRI_FLAG.DAT",
      "TALVEK/PROGRAMM.DAT",
      "TALVEK/SYS",
      "TALVEK/SYS/ABLAGE.DAT",
      "TALVEK/TALVEK.EXE",
      "TALVEK/TEMP",
      "TALVEK/TEXTE",
      "TALVEK/TEXTE/BRIEF.TXT",
      "TALVEK/TEXTE/EINLADNG.TXT",
      "TALVEK/TEXTE/HANDBUCH",
      "TALVEK/TEXTE/HANDBUCH/INHALT.TXT",
      "TALVEK/TEXTE/HANDBUCH/KAPITEL1.TXT",
      "TALVEK/TEXTE/HANDBUCH/KAPITEL2.TXT",
      "TALVEK/TEXTE/REZEPT.TXT",
      "TALVEK/TYPSTART.EXE",
      "TALVEK/TYPSTART.LOG",
  };
  // Taken before the add-printer run, which changes the logs and the flag file again.
  const TreeSnapshot installed = world.Snapshot('C');
  // An exact match also proves that the archives and PACK.DAT were deleted. SYS holds nothing but
  // ABLAGE.DAT here because LEVEL3.COM stood in for the archive that would have filled it.
  EXPECT_EQ(Paths(installed), tree);
  // The tools' logs lie in the directory each ran in and hold each tail as it was given.
  EXPECT_EQ(installed.at("TALVEK/ANLAGE.LOG"), " /new C:\\TALVEK\\\r\n /printer 0000001\r\n");
  // This tool got an empty tail, so its log is a bare line end.
  EXPECT_EQ(installed.at("TALVEK/TYPSTART.LOG"), "\r\n");
  EXPECT_EQ(installed.at("TALVEK/ANLAGE.DAT").substr(0, 17),
            "\x10"
            "C:\\TALVEK\\FONTS\\");
  // The explicit length keeps the zero byte, at which a plain literal would end. Printer type n
  // sets bit n of the first byte, so the DeskJet, type 7, gives 80h.
  EXPECT_EQ(installed.at("TALVEK/PRI_FLAG.DAT"), std::string("\x80\0", 2));
  EXPECT_EQ(installed.at("TALVEK/TEXTE/HANDBUCH/INHALT.TXT").substr(0, 17), "Handbuch (Demo)\r\n");
  // What they wrote through DOS reached standard output.
  EXPECT_NE(result.output.find("PACK.DAT entpackt\n"), std::string::npos) << result.output;
  // Standard output is expected as UTF-8 with bare line feeds, while the log files above keep the
  // CR LF that the programs wrote.
  EXPECT_NE(result.output.find("Fehlerstufe 3, wie gewünscht\n"), std::string::npos);
  EXPECT_NE(result.output.find("ANLAGE: /new C:\\TALVEK\\\n"), std::string::npos);

  EXPECT_EQ(result.Last().RowText(1), "Das System ist fertig installiert!");
  EXPECT_EQ(result.Last().RowText(3), "TALVEK Return-Taste starten.");

  // Then the add-printer mode: the 9-pin Epson added, the DOS tools run again.
  const RunResult added = world.Run("<F1> <Return> <Esc> <Space> <Esc>", kInstalled);
  ASSERT_EQ(added.exit_code, kExitFinished) << added.TraceText() << added.output;
  // The digits stand for the types from 1 to 7, and the tail carries the old choice along with the
  // new one: type 1 joins type 7 as 1000001. The configuration tool runs in FONTS this time, not
  // in C:\TALVEK.
  const std::vector<std::string> added_runs = {
      "run C:\\TALVEK\\FONTS\\PACK.EXE \"\" in C:\\TALVEK\\FONTS -> 0",
      "run C:\\TALVEK\\anlage.exe \" /printer 1000001\" in C:\\TALVEK\\FONTS -> 0",
      "run C:\\TALVEK\\typstart.exe \"\" in C:\\TALVEK -> 0",
  };
  EXPECT_EQ(added.TraceStarting("run "), added_runs) << added.TraceText();
  EXPECT_TRUE(world.Exists('C', "TALVEK/FONTS/ANTIQUA.09P"));
  // Only one line, as the two earlier calls logged in C:\TALVEK, where the tool ran then.
  EXPECT_EQ(world.ReadFile('C', "TALVEK/FONTS/ANLAGE.LOG"), " /printer 1000001\r\n");
  // Typstart ran in C:\TALVEK both times and appends to its log, so there are two empty lines now.
  EXPECT_EQ(world.ReadFile('C', "TALVEK/TYPSTART.LOG"), "\r\n\r\n");
  // Bit 1 for the added type joins bit 7 of the DeskJet: 02h + 80h = 82h.
  EXPECT_EQ(world.ReadFile('C', "TALVEK/PRI_FLAG.DAT"), std::string("\x82\0", 2));
  EXPECT_EQ(added.Last().RowText(1), "Die Schriften sind fertig installiert!");
}

// The serial ports are the programs': a printer test prints into nothing and goes on, and
// frames forged on every port, under run numbers the program cannot know, neither end its run
// early nor credit its errorlevel to the program after it, which runs.
TEST(DosE2eTest, WhatAProgramSendsToTheSerialPortsSpeaksForNoRun) {
  SKIP_WITHOUT_DOS();
  struct Case {
    const char* program;
    const char* errorlevel;
  };
  std::vector<std::string> arguments = kFromTheDiskette;
  arguments.insert(arguments.end(), {"--child-timeout", "20"});
  for (const Case& c : {Case{"PRINTER.COM", "0"}, Case{"FORGE.COM", "9"}}) {
    SCOPED_TRACE(c.program);
    E2eWorld world;
    world.MakeDosDemoWorld(DosProgramsDirectory());
    world.WriteFile('A', "TALVEK/TEXTE/TXT.EXE", DosProgram(c.program));
    const RunResult result = world.Run(kInstallKeys, arguments);
    ASSERT_EQ(result.exit_code, kExitFinished) << result.TraceText() << result.output;
    const std::vector<std::string> runs = result.TraceStarting("run ");
    ASSERT_EQ(runs.size(), 8u) << result.TraceText();
    EXPECT_EQ(runs[1], "run C:\\TALVEK\\TEXTE\\TXT.EXE \"\" in C:\\TALVEK\\TEXTE -> " +
                           std::string(c.errorlevel));
    EXPECT_EQ(
        runs[2],
        "run C:\\TALVEK\\TEXTE\\HANDBUCH\\HANDBUCH.EXE \"\" in C:\\TALVEK\\TEXTE\\HANDBUCH -> 0");
    EXPECT_TRUE(world.Exists('C', "TALVEK/TEXTE/HANDBUCH/INHALT.TXT"));
    // The agent's port is not among those the BIOS lists.
    if (std::string_view(c.program) == "PRINTER.COM") {
      EXPECT_NE(result.output.find("Ports: 03F8 02F8 03E8 0000, 3"), std::string::npos)
          << result.output;
    }
  }
}

TEST(DosE2eTest, ChildrenThatCannotBeRunEndTheInstallation) {
  SKIP_WITHOUT_DOS();
  struct Case {
    const char* name;
    std::optional<std::string> archive;  // in place of TK.EXE; none: the demo's
    std::vector<std::string> options;
    const char* engine_variable;  // TALVEK_DOS_ENGINE; empty: unset
    const char* status;           // row 24
    const char* run;
    const char* told;  // on standard error at the end; empty: nothing
  };
  const Case cases[] = {
      {"no such engine",
       std::nullopt,
       {"--dos-engine", "/nonexistent/dosbox"},
       "",
       "Fehler:C:\\TALVEK\\TK.EXE kann nicht gestartet werden",
       "run C:\\TALVEK\\TK.EXE \"\" in C:\\TALVEK -> not started (5): no DOS engine "
       "/nonexistent/dosbox",
       "einricht: the DOS program C:\\TALVEK\\TK.EXE was not started: no DOS engine "
       "/nonexistent/dosbox"},
      {"no such engine in the environment",
       std::nullopt,
       {},
       "/nonexistent/dosbox",
       "Fehler:C:\\TALVEK\\TK.EXE kann nicht gestartet werden",
       "run C:\\TALVEK\\TK.EXE \"\" in C:\\TALVEK -> not started (5): no DOS engine "
       "/nonexistent/dosbox",
       "einricht: the DOS program C:\\TALVEK\\TK.EXE was not started: no DOS engine "
       "/nonexistent/dosbox"},
      {"it never ends",
       DosProgram("FOREVER.COM"),
       {"--child-timeout", "1"},
       "",
       "Fehler:C:\\TALVEK\\TK.EXE lief zu lange und wurde abgebrochen",
       "run C:\\TALVEK\\TK.EXE \"\" in C:\\TALVEK -> timed out",
       ""},
      {"an empty program",
       "",
       {},
       "",
       "Fehler:C:\\TALVEK\\TK.EXE kann nicht gestartet werden",
       "run C:\\TALVEK\\TK.EXE \"\" in C:\\TALVEK -> not started (11)",
       ""},
      {"a header cut off",
       std::string("MZ\x01", 3),
       {},
       "",
       "Fehler:C:\\TALVEK\\TK.EXE kann nicht gestartet werden",
       "run C:\\TALVEK\\TK.EXE \"\" in C:\\TALVEK -> not started (11)",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    E2eWorld world;
    world.MakeDosDemoWorld(DosProgramsDirectory());
    if (c.archive) world.WriteFile('A', "TALVEK/TK.EXE", *c.archive);
    std::vector<std::string> arguments = kFromTheDiskette;
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    if (*c.engine_variable) ::setenv("TALVEK_DOS_ENGINE", c.engine_variable, 1);
    const RunResult result = world.Run(kInstallKeys, arguments);
    ::unsetenv("TALVEK_DOS_ENGINE");
    EXPECT_EQ(result.exit_code, kExitFailed) << result.TraceText() << result.output;
    EXPECT_EQ(result.Last().RowText(24), c.status);
    EXPECT_EQ(result.TraceStarting("run "), std::vector<std::string>{c.run});
    EXPECT_EQ(result.Told(),
              *c.told ? std::vector<std::string>{c.told} : std::vector<std::string>{});
    for (const ScreenDump& screen : result.screens) EXPECT_FALSE(screen.Contains("fertig"));
    EXPECT_EQ(result.trace.back(), "exit 1");
  }
}

}  // namespace
}  // namespace einricht::e2e

namespace einricht::e2e {
namespace {

// A target path beyond ASCII: the DOS archives unpack into C:\MÜLLER and the tools run there,
// with their tails as the setup gives them (Ü as 9Ah).
TEST(DosE2eTest, FreshInstallationIntoADirectoryWithAnUmlaut) {
  SKIP_WITHOUT_NAME_VIEW();
  E2eWorld world;
  world.MakeDosDemoWorld(testing::DosProgramsDirectory());
  const RunResult result = world.Run(
      "<End> <Backspace> <Backspace> <Backspace> <Backspace> <Backspace> <Backspace> <Backspace> "
      "\"MÜLLER\" <Return> <Up> <Return> <Esc> <Return>",
      {"--cd", "A:\\", "--program", "A:\\EINRICHT.EXE"});
  ASSERT_EQ(result.exit_code, kExitFinished) << result.TraceText() << result.output;
  EXPECT_EQ(result.Last().RowText(1), "Das System ist fertig installiert!");
  const std::vector<std::string> runs = result.TraceStarting("run ");
  ASSERT_EQ(runs.size(), 8u) << result.TraceText();
  for (const std::string& run : runs) EXPECT_EQ(run.substr(run.size() - 5), " -> 0") << run;
  const TreeSnapshot installed = world.Snapshot('C');
  for (const char* path : {"MÜLLER/TALVEK.EXE", "MÜLLER/FONTS/ANTIQUA.LAS",
                           "MÜLLER/TEXTE/HANDBUCH/INHALT.TXT", "MÜLLER/SYS/ABLAGE.DAT"}) {
    EXPECT_EQ(installed.count(path), 1u) << path;
  }
  EXPECT_EQ(installed.at("MÜLLER/ANLAGE.LOG"), " /new C:\\M\x9ALLER\\\r\n /printer 0000001\r\n");
  EXPECT_EQ(installed.at("MÜLLER/ANLAGE.DAT").substr(0, 17),
            "\x10"
            "C:\\M\x9ALLER\\FONTS\\");

  // The add-printer mode of that installation, started there.
  const RunResult added =
      world.Run("<F1> <Return> <Esc> <Space> <Esc>",
                {"--cd", "C:\\MÜLLER", "--program", "C:\\MÜLLER\\EINRICHT.EXE"});
  ASSERT_EQ(added.exit_code, kExitFinished) << added.TraceText() << added.output;
  EXPECT_EQ(added.Last().RowText(1), "Die Schriften sind fertig installiert!");
  EXPECT_EQ(world.ReadFile('C', "MÜLLER/FONTS/ANLAGE.LOG"), " /printer 1000001\r\n");
}

// Beside a directory whose name differs only in letters the engine refuses, the DOS archives
// unpack into the target and run there, the neighbour is untouched, and the trace says so.
TEST(DosE2eTest, FreshInstallationBesideANameDifferingInLettersTheEngineRefuses) {
  SKIP_WITHOUT_NAME_VIEW();
  struct Case {
    const char* target;      // UTF-8
    const char* neighbour;   // UTF-8, sorting first
    const char* dos_target;  // code page 437
  };
  const Case cases[] = {
      {"CAFÉ", "CAFÅ", "CAF\x90"},
      {"NAïVE", "NAîVE", "NA\x8BVE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    E2eWorld world;
    world.MakeDosDemoWorld(testing::DosProgramsDirectory());
    // The neighbour holds an archive of the same name, as an earlier installation would.
    const std::string neighbour = c.neighbour;
    world.WriteFile('C', neighbour + "/TK.EXE", world.ReadFile('A', "TALVEK/TK.EXE"));
    world.WriteFile('C', neighbour + "/ALT.TXT", "bleibt");
    const TreeSnapshot before = world.Snapshot('C');
    const RunResult result = world.Run(
        "<End> <Backspace> <Backspace> <Backspace> <Backspace> <Backspace> <Backspace> "
        "<Backspace> \"" +
            std::string(c.target) + "\" <Return> <Up> <Return> <Esc> <Return>",
        {"--cd", "A:\\", "--program", "A:\\EINRICHT.EXE"});
    ASSERT_EQ(result.exit_code, kExitFinished) << result.TraceText() << result.output;
    const std::string target = std::string("C:\\") + c.target;  // the trace's, in UTF-8
    const std::vector<std::string> runs = result.TraceStarting("run ");
    ASSERT_EQ(runs.size(), 8u) << result.TraceText();
    EXPECT_EQ(runs[0], "run " + target + "\\TK.EXE \"\" in " + target + " -> 0");
    for (const std::string& run : runs) {
      EXPECT_EQ(run.substr(run.size() - 5), " -> 0") << run;
      EXPECT_NE(run.find(" in " + target), std::string::npos) << run;
    }
    const TreeSnapshot installed = world.Snapshot('C');
    for (const char* path : {"/TALVEK.EXE", "/ANLAGE.LOG", "/FONTS/ANTIQUA.LAS",
                             "/TEXTE/HANDBUCH/INHALT.TXT", "/SYS/ABLAGE.DAT"}) {
      EXPECT_EQ(installed.count(c.target + std::string(path)), 1u) << path;
    }
    EXPECT_EQ(installed.at(c.target + std::string("/ANLAGE.LOG")),
              " /new C:\\" + std::string(c.dos_target) + "\\\r\n /printer 0000001\r\n");
    TreeSnapshot neighbour_now;
    for (const auto& [path, bytes] : installed) {
      if (path == neighbour || path.rfind(neighbour + "/", 0) == 0) neighbour_now[path] = bytes;
    }
    EXPECT_TRUE(neighbour_now == before) << "the neighbour changed";
  }
}

}  // namespace
}  // namespace einricht::e2e
