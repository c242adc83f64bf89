// Every ending: what stays on the screen, whether the start-up cursor comes back, the exit code.
#include "services/endings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "services/file_queries.h"
#include "services/io_errors.h"
#include "shared/console_writes.h"
#include "shared/cursor.h"
#include "support/test_world.h"

namespace einricht {
namespace {

using testing::TestWorld;

// Runs the functions that can end the program and compares the exit code, chosen screen rows and
// the cursor shape afterwards. A table drives the main test: every case gets a fresh world with a
// saved and then hidden cursor and a word in row 5, which shows whether the ending clears the
// screen. The remaining tests cover the wording of RunTimeIoCheck and the calls that simply
// return.
constexpr CursorShape kStartShape{3, 9};
// The first byte has bit 5 (0x20) set, which hides the cursor. An ending that restores nothing
// leaves this shape.
constexpr CursorShape kHidden{0x61, 0};

TEST(EndingsTest, EachEndingLeavesItsScreenCursorAndCode) {
  struct Case {
    const char* name;
    std::function<void()> end;
    int exit_code;
    // Rows not listed are not compared; an empty text demands a blank row.
    std::vector<std::pair<int, std::string>> rows;  // row, text
    bool cursor_restored;
  };
  const Case cases[] = {
      {"EndProgram", [] { EndProgram(); }, 0, {{5, "    Vorher"}}, true},
      {"AbortByUser",
       [] { AbortByUser(); },
       2,
       {{1, "Die Installation wurde durch den Benutzer abgebrochen!"}, {2, ""}, {5, ""}},
       true},
      {"RequireFile",
       [] {
         platform.console->MoveCursor(1, 7);
         RequireFile("C:\\TALVEK\\ANLAGE.EXE");
       },
       1,
       {{5, "    Vorher"},
        {7, "Die Datei C:\\TALVEK\\ANLAGE.EXE kann nicht ausgeführt werden!"},
        {8, "Die Installation wird daher abgebrochen!"}},
       true},
      {"IoCheckWithMessage",
       [] {
         // The check takes no argument and reads IoStatus, so the code has to be set first.
         IoStatus = 152;
         IoCheckWithMessage();
       },
       1,
       {{1, "Fehler:Laufwerk nicht bereit"}, {2, ""}, {5, ""}},
       true},
      {"IoCheckSilent",
       [] {
         IoStatus = 3;
         IoCheckSilent();
       },
       1,
       {{5, "    Vorher"}, {24, "Fehler:Pfad nicht gefunden"}},
       false},
      {"RunTimeIoCheck",
       [] {
         platform.console->MoveCursor(1, 9);
         // The code passed in becomes the exit code, here 3, where the other two checks end with
         // 1.
         RunTimeIoCheck(3);
       },
       3,
       {{5, "    Vorher"}},
       false},
  };
  for (const Case& c : cases) {
    TestWorld world;
    world.bios().SetCursorShape(kStartShape);
    // Has to come between setting the shape and hiding it: saved any later, the hidden shape would
    // be the one restored.
    SaveCursorShape();
    HideCursor();
    // Starting in column 5 puts four blanks before the word, hence "    Vorher" in the table.
    WriteAt(5, 5, "Vorher");

    EXPECT_EQ(world.Run(c.end), c.exit_code) << c.name;
    for (const auto& [row, text] : c.rows) EXPECT_EQ(world.RowText(row), text) << c.name;
    EXPECT_EQ(world.bios().ReadCursorShape(), c.cursor_restored ? kStartShape : kHidden) << c.name;
  }
}

TEST(EndingsTest, RunTimeIoCheckNamesTheCodeOnOneLine) {
  TestWorld world;
  platform.console->MoveCursor(1, 9);
  EXPECT_EQ(world.Run([] { RunTimeIoCheck(15); }), 15);
  // Looks for the number alone, so the rest of the wording may change without breaking the test.
  EXPECT_NE(world.RowText(9).find("15"), std::string::npos) << world.RowText(9);
  EXPECT_EQ(world.RowText(10), "");
}

TEST(EndingsTest, RunTimeIoCheckAndRequireFileReturnWhenAllIsWell) {
  TestWorld world;
  // An empty file is enough: RequireFile returns although there is nothing in it.
  world.WriteFile('C', "TALVEK/ANLAGE.EXE", "");
  EXPECT_EQ(world.Run([] {
    RunTimeIoCheck(0);
    RequireFile("C:\\TALVEK\\ANLAGE.EXE");
  }),
            std::nullopt);
  EXPECT_EQ(world.RowText(1), "");
}

}  // namespace
}  // namespace einricht
