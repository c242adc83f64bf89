// The German error texts for every result code, and the check that shows one on a cleared screen.
#include "services/io_errors.h"

#include <gtest/gtest.h>

#include "platform/text/cp437.h"
#include "services/endings.h"
#include "shared/cursor.h"
#include "support/test_world.h"

namespace einricht {
namespace {

using testing::TestWorld;

// Checks the text chosen for an I/O result code and the routine that shows it and ends the
// program. Both read the global IoStatus, and codes 2 and 107 also append CurrentFileName, so a
// test sets these before the call. A status of zero must pass without touching the screen; another
// one clears it, leaves one line and gives the cursor its saved shape back.
TEST(IoErrorTextTest, EveryCodeHasItsText) {
  struct Case {
    int code;
    const char* text;  // UTF-8
  };
  // The entries from 0 on have no text of their own and get the general one with the number. Many
  // sit right beside a known code, such as 18 after 17 or 149 before 150, so a range drawn too
  // wide shows up here.
  const Case cases[] = {
      {1, "Ungültige DOS-Funktion"},
      {2, "Datei nicht gefunden:A:\\TALVEK\\TK.EXE"},
      {3, "Pfad nicht gefunden"},
      {4, "Zu viele Dateien geöffnet"},
      {5, "Zugriff nicht möglich"},
      {6, "Ungültige Operation"},
      {12, "Ungültiger Zugriffscode"},
      {15, "Ungültige Laufwerksangabe"},
      {16, "Versuch, das aktuelle Verzeichnis zu löschen"},
      {17, "Rename kann nicht kopieren"},
      {100, "Platten Lese Fehler"},
      {101, "Platten Schreib Fehler (Medium voll?)"},
      {102, "Datei nicht assigned"},
      {103, "Datei nicht offen"},
      {104, "Datei zum Lesen nicht geöffnet"},
      {105, "Datei zum Schreiben nicht geöffnet"},
      {106, "Falsches numerisches Format"},
      {107, "Datei zu groß (ab 2 GB):A:\\TALVEK\\TK.EXE"},
      {150, "Diskette ist schreibgeschützt"},
      {151, "Gerätefehler"},
      {152, "Laufwerk nicht bereit"},
      {153, "Keine DOS-Funktion"},
      {154, "Prüfsummenfehler auf Platte/Diskette"},
      {155, "Ungültiger Diskparameterblock"},
      {156, "Kopfpositionierungsfehler auf Platte"},
      {157, "Unbekanntes Diskettenformat"},
      {158, "Diskettensektor nicht lokalisierbar"},
      {159, "Papier zu Ende"},
      {160, "Schreibfehler"},
      {161, "Lesefehler"},
      {162, "Hardwarefehler"},
      {0, "Sonstiger I/O-Fehler 0"},
      {7, "Sonstiger I/O-Fehler 7"},
      {8, "Sonstiger I/O-Fehler 8"},
      {11, "Sonstiger I/O-Fehler 11"},
      {13, "Sonstiger I/O-Fehler 13"},
      {14, "Sonstiger I/O-Fehler 14"},
      {18, "Sonstiger I/O-Fehler 18"},
      {99, "Sonstiger I/O-Fehler 99"},
      {108, "Sonstiger I/O-Fehler 108"},
      {149, "Sonstiger I/O-Fehler 149"},
      {163, "Sonstiger I/O-Fehler 163"},
      {-1, "Sonstiger I/O-Fehler -1"},
  };
  TestWorld world;
  SetCurrentFileName("A:\\TALVEK\\TK.EXE");
  for (const Case& c : cases) {
    IoStatus = static_cast<std::int16_t>(c.code);
    EXPECT_EQ(IoErrorText(), Text(c.text)) << "code " << c.code;
  }
}

// Relies on a new world starting with an empty CurrentFileName, although the test above sets one.
TEST(IoErrorTextTest, FileNotFoundWithoutANameEndsInTheColon) {
  TestWorld world;
  IoStatus = 2;
  EXPECT_EQ(IoErrorText(), "Datei nicht gefunden:");
}

TEST(IoCheckWithMessageTest, LeavesOneLineOnAClearedScreenAndRestoresTheCursor) {
  TestWorld world;
  world.bios().SetCursorShape({6, 7});
  // Saving must come before hiding; the other way round the hidden shape would be the one restored
  // at the end.
  SaveCursorShape();
  HideCursor();
  platform.console->MoveCursor(1, 12);
  platform.console->Write("alter Inhalt");

  IoStatus = 0;
  // nullopt means the check returned to its caller instead of ending the program.
  EXPECT_EQ(world.Run(IoCheckWithMessage), std::nullopt);
  EXPECT_EQ(world.RowText(12), "alter Inhalt");

  IoStatus = 101;
  EXPECT_EQ(world.Run(IoCheckWithMessage), kExitFailed);
  EXPECT_EQ(world.RowText(1), "Fehler:Platten Schreib Fehler (Medium voll?)");
  for (int row = 2; row <= 25; ++row) EXPECT_EQ(world.RowText(row), "") << "row " << row;
  EXPECT_EQ(world.bios().ReadCursorShape(), (CursorShape{6, 7}));
}

}  // namespace
}  // namespace einricht
