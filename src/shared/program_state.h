// The program-wide values, in one place: the platform the program runs on (set by main, or by a
// test, before any step runs) and the state that every step shares.
#pragma once

#include <cstdint>
#include <string>

#include "platform/bios.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/heap.h"

namespace einricht {

struct Platform {
  Console* console = nullptr;
  Dos* dos = nullptr;
  Bios* bios = nullptr;
  Heap* heap = nullptr;
};

extern Platform platform;

// The result code of the most recent file operation.
extern std::int16_t IoStatus;
// The file being worked on (at most 79 characters), named by the text for code 2.
extern std::string CurrentFileName;
// The cursor shape found at start, and whether it has been saved yet.
extern CursorShape SavedCursorShape;
extern bool CursorShapeSaved;
// The screen whose key reads the program is at, named by what it shows ("the path dialog"), for
// the line a headless run leaves when its key script has no key left there.
extern std::string ScreenReadingKeys;
// At a screen that waits for something no key gives (the diskette prompt): what it lacks, for
// that line ("drive A: holds no diskette SYSTEM"); empty at every other screen.
extern std::string ScreenLacks;

// Resets the shared state, so each test starts as a fresh run.
void ResetProgramState();

// Sets CurrentFileName, cut to 79 characters.
void SetCurrentFileName(std::string_view path);

}  // namespace einricht
