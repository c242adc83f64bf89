// The dialogs driven by keys: the first byte picks the path dialog (even) or the printer
// selection (odd) and, for the latter, the set it starts from; the rest are the keys.
#include <string>

#include "fuzz/entries/fuzz_entries.h"
#include "fuzz/support/fuzz_world.h"
#include "installer/path_dialog.h"
#include "installer/printer_selection.h"
#include "platform/exit_codes.h"
#include "shared/texts.h"

namespace einricht::fuzz {
namespace {

void CheckAcceptedPath(const std::string& path, char source_drive) {
  Require(source_drive == 'A', "the source drive is not the program's drive");
  // This has to come first, as back() and the first character below need a path that is not empty.
  Require(!path.empty() && path.size() <= kPathLength,
          "a path of " + std::to_string(path.size()) + " characters was accepted");
  Require(path.back() == '\\', "an accepted path does not end in a backslash: " + path);
  Require(path[0] != 'A' && path[0] != 'B', "a diskette drive was accepted: " + path);
  // Upper-casing, removing blanks and the syntax check are applied once more to the result; a path
  // the dialog has finished with must come through them unchanged.
  Require(UpperCaseCp437(path) == path, "an accepted path is not in upper case: " + path);
  Require(RemoveBlanks(path) == path, "an accepted path holds blanks: " + path);
  Require(CheckPathSyntax(path), "an accepted path fails its own check: " + path);
}

}  // namespace

int FuzzDialogs(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t choice = data[0];
  FuzzWorld world(KeysFromBytes(data + 1, size - 1), "A:\\", "A:\\EINRICHT.EXE");
  world.WriteFile('A', "EINRICHT.EXE", "");
  // Gives drive C some content, so that the comparison at the end would also notice a changed or
  // deleted file.
  world.WriteFile('C', "TALVEK/ALT.TXT", "");
  const auto before = HostTree(FuzzWorld::Root());

  if (choice % 2 == 0) {
    // Starts as 0, so finding 'A' afterwards shows that the dialog has set it.
    char source_drive = 0;
    std::string path = "C:\\TALVEK\\";
    const std::optional<int> ended = world.Run([&] { AskInstallPath(source_drive, path); });
    // No exit code means the dialog returned, and only then does `path` hold an accepted answer.
    // Running out of keys or cancelling ends the program instead.
    if (!ended) CheckAcceptedPath(path, source_drive);
    Require(!ended || *ended == kExitScriptRanOut || *ended == kExitCancelled,
            "the path dialog ended with exit code " + std::to_string(ended.value_or(0)));
  } else {
    PrinterSet printers;
    // The low bit has already chosen this branch and is no printer type, so it is cleared: 0x07
    // starts with bits 1 and 2 set, 0x01 with an empty set.
    printers.bytes[0] = static_cast<std::uint8_t>(choice & 0xFE);
    const std::optional<int> ended = world.Run([&] { SelectPrinters(printers); });
    // An empty set is allowed only when the program was ended; returning normally promises at
    // least one printer.
    Require(ended || !printers.Empty(), "the selection was left with no printer");
    // `printers` is passed by reference, so this is also checked on the state left behind by a
    // cancelled selection.
    Require(printers.bytes[1] == 0 && (printers.bytes[0] & 1) == 0,
            "the selection left bits outside the seven types");
    Require(!ended || *ended == kExitScriptRanOut || *ended == kExitCancelled,
            "the selection ended with exit code " + std::to_string(ended.value_or(0)));
  }
  Require(HostTree(FuzzWorld::Root()) == before, "a dialog changed the disk");
  return 0;
}

}  // namespace einricht::fuzz
