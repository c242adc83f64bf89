// The target path dialog: edit, normalise, check, and report or hand back the path.
#include "installer/path_dialog.h"

#include "platform/text/dos_name_rules.h"
#include "screen/line_editor.h"
#include "services/answers.h"
#include "services/file_queries.h"
#include "shared/console_writes.h"
#include "shared/cursor.h"
#include "shared/program_state.h"
#include "shared/status_line.h"
#include "shared/texts.h"

namespace einricht {

namespace {

constexpr std::uint8_t kFirstTableCode = 128;

// Starts as an identity table for codes 128 to 165, so a code without a raise line maps to itself;
// ü, code 129, sits at index 1 and yields 154.
constexpr std::array<std::uint8_t, 38> MakeUpperTable() {
  std::array<std::uint8_t, 38> table{};
  for (std::size_t i = 0; i < table.size(); ++i)
    table[i] = static_cast<std::uint8_t>(kFirstTableCode + i);
  auto raise = [&table](int from, int to) {
    table[from - kFirstTableCode] = static_cast<std::uint8_t>(to);
  };
  raise(129, 154);  // ü Ü
  raise(130, 144);  // é É
  raise(132, 142);  // ä Ä
  raise(134, 143);  // å Å
  raise(135, 128);  // ç Ç
  raise(145, 146);  // æ Æ
  raise(148, 153);  // ö Ö
  raise(164, 165);  // ñ Ñ
  return table;
}

// Takes the byte unsigned: as a signed char, ü would be negative and fall under the test for 32
// and below. Codes from 128 up pass, so umlauts are allowed in directory names.
bool IsForbiddenPathChar(std::uint8_t c) {
  if (c <= 32) return true;
  switch (c) {
    case '"':
    case '*':
    case '+':
    case ',':
    case '.':
    case '/':
    case ';':
    case '<':
    case '=':
    case '>':
    case '?':
    case '[':
    case ']':
    case '|':
      return true;
    default:
      return false;
  }
}

// Diskette drives never take an installation.
bool OnRefusedDrive(std::string_view path) {
  if (path.empty()) return false;
  char drive = AsciiUpper(path[0]);
  return drive == 'A' || drive == 'B';
}

}  // namespace

const std::array<std::uint8_t, 38> Cp437UpperTable = MakeUpperTable();

// The cut comes before the blanks are dropped, so blanks count towards kTextLength.
std::string RemoveBlanks(std::string_view text) {
  std::string result;
  for (char c : Cut(text, kTextLength))
    if (c != ' ') result += c;
  return result;
}

std::string UpperCaseCp437(std::string_view text) {
  std::string result = Cut(text, kTextLength);
  for (char& c : result) {
    // Unsigned, so that codes from 128 up compare and index correctly. Codes outside the table,
    // below 128 or above 165, go to AsciiUpper.
    auto code = static_cast<std::uint8_t>(c);
    if (code >= kFirstTableCode && code < kFirstTableCode + Cp437UpperTable.size())
      c = static_cast<char>(Cp437UpperTable[code - kFirstTableCode]);
    else
      c = AsciiUpper(c);
  }
  return result;
}

// Accepts a drive, a colon and a backslash, then directory names, with nothing left over as file
// name or extension: the path has to end in a backslash.
bool CheckPathSyntax(std::string_view path) {
  PathParts parts = SplitPath(Cut(path, kPathLength));
  const std::string& directory = parts.directory;
  // Guards the substr and the fixed indexes below.
  if (directory.size() < 3) return false;
  // Only the root is probed, "C:\*.*" for "C:\TALVEK\", so the target directory itself need not
  // exist yet.
  if (!PathExists(directory.substr(0, 3) + "*.*")) return false;
  if (directory[1] != ':' || directory[2] != '\\') return false;
  for (std::size_t i = 3; i < directory.size(); ++i)
    if (IsForbiddenPathChar(static_cast<std::uint8_t>(directory[i]))) return false;
  return parts.name.empty() && parts.extension.empty();
}

void AskInstallPath(char& source_drive, std::string& install_path) {
  Console& console = *platform.console;
  console.ClearScreen();
  console.SetTextColour(kWhite);
  console.LowVideo();
  FlushKeyboard();
  RestoreCursorShape();
  // A program path the system cannot tell leaves the drive as the caller set it.
  std::string program_path = platform.dos->ProgramPath();
  if (!program_path.empty()) source_drive = program_path[0];
  console.ClearScreen();
  console.MoveCursor(1, 1);
  WriteLine(Text("Bitte geben Sie das Plattenlaufwerk und das Verzeichnis an, unter dem"));
  WriteLine(Text("das Programmsystem installiert werden soll!"));

  // Edits happen on a copy; install_path changes only once a path is accepted. A refused entry
  // stays in the copy to be corrected.
  std::string working = Cut(install_path, kPathLength);
  std::string refusal;
  ScreenReadingKeys = "the path dialog";
  while (true) {
    AskQuestion({Question::kPath, working, kTypingLimit, {}, refusal});
    EditLine(1, 3, Text("Pfad:"), working, 80);
    ClearStatus();
    working = Cut(RemoveBlanks(working), kPathLength);
    // An emptied field becomes "\", which the length test refuses. At full length the second cut
    // takes the added backslash off again.
    if (working.empty() || working.back() != '\\') working = Cut(working + '\\', kPathLength);
    // The drive test comes first, so that a diskette drive is never touched.
    bool refused = OnRefusedDrive(working) || !CheckPathSyntax(working);
    if (!refused) break;
    refusal = Text("Verwendung von Pfad ") + working + Text(" nicht möglich");
    ShowStatus(refusal);
  }

  // Raised only after the check; the mapping is byte for byte, so the length stays the same.
  install_path = Cut(UpperCaseCp437(working), kPathLength);
  source_drive = AsciiUpper(source_drive);
}

}  // namespace einricht
