// The printer selection: the intro, the list with its bar, the example frame and the box of the
// printer models that work with the highlighted type.
#include "installer/printer_selection.h"

#include "platform/keys.h"
#include "platform/text/cp437.h"
#include "platform/text_screen.h"
#include "screen/key_reads.h"
#include "services/answers.h"
#include "shared/console_writes.h"
#include "shared/cursor.h"
#include "shared/program_state.h"
#include "shared/status_line.h"

namespace einricht {

namespace {

// Draws the printer selection on the text screen and runs its key loop on the caller's PrinterSet.
// SelectPrinters paints the intro and the frame once, then repeats: PaintPrinterList redraws the
// rows and the box for the highlighted type, a key is read, and the key moves the bar, toggles a
// type or ends the loop. The text tables are indexed by type minus one, while the order on the
// screen comes from kListedPrinterTypes. The drawing routines share one console, so each that
// changes its colours or window puts back white on black and the full screen before it returns.
constexpr int kListColumn = 10;
// The seven list rows take screen rows 8 to 14, which leaves row 15 blank above the frame that
// starts on row 16.
constexpr int kFirstListScreenRow = 8;
// A 29-character label plus the 11 characters of " ausgewählt" fills exactly these 40 columns; a
// longer label or suffix would stick out of the bar.
constexpr int kBarWidth = 40;

// By type, 1 to 7; "°" stands for code page 437 byte 248.
constexpr const char* kLabels[7] = {
    " 9-Nadeldrucker (Epson°)     ", "24-Nadeldrucker (NEC°/Epson°)",
    "   HP°-LaserJet III          ", " 9-Nadeldrucker (IBM°)       ",
    "24-Nadeldrucker (IBM°)       ", "   Laserdrucker (HP°-PCL3)   ",
    "   HP°-DeskJet               ",
};

// By type, 1 to 7, six lines each, one for each row of the box. The box is 78 columns wide, so a
// longer line does not fit.
constexpr const char* kCompatibilityTexts[7][6] = {
    {
        "Epson T-750/1000         JX-80       MX-80/80F/T/100        RX-80/80F/T/100",
        "Epson LX-80/86/400/800/810   DFX-5000    EX-800/1000",
        "Epson FX-80/80+/85/86e/100/100+/185/286/286e/850/1050",
        "Star LC10/20    SD10       Panasonic KX-P1180         Citizen 120D",
        "",
        "",
    },
    {
        "Epson LQ-400/450/500/510/550/800/850/950/1000/1050/1500/2500/2550  L-750/1000",
        "Epson SQ-2500",
        "NEC PinWriter P2200/P5200/P5300/P5/P5XL/P6/CP6/P7/CP7/P9XL/P30/P60/P70",
        "Okidata 380/390/391/393         Panasonic KX-P1123",
        "Citizen Swift24  124D           STAR LC24-10/200        Seikosha SL-92",
        "",
    },
    {
        "HP LaserJet III",
        "",
        "",
        "",
        "",
        "",
    },
    {
        "IBM Proprinter  /II/XL/XLII/III",
        "Okidata ML 192/193/320/321",
        "",
        "",
        "",
        "",
    },
    {
        "IBM Proprinter X24/X24e/XL24/XL24e",
        "",
        "",
        "",
        "",
        "",
    },
    {
        "HP LaserJet /Plus/SeriesII/IIP/IID/500+/2000      Okidata LaserLine 6",
        "Kyocera F-Serie    Olivetti ETV 5000   NEC Silentwriter LC 860 Plus ",
        "Tandy LP-1000      Tegra Genesis       Epson EPL-6000   GQ-3500",
        "NEC Silentwriter LC 860                Toshiba PageLaser12",
        "Olivetti PG108/PG208M2/PG308HS         Apricot Laser",
        "",
    },
    {
        "HP-DeskJet         HP-DeskJet Plus         HP-Deskjet 500 / Color",
        "",
        "",
        "",
        "",
        "",
    },
};

// Guards the "type - 1" index into both tables; 0 and 8 are already outside.
bool ValidType(PrinterType type) {
  return type >= 1 && type <= 7;
}

}  // namespace

// Type 7 reads kLabels[6]; a type outside 1 to 7 gives an empty string instead of reading past the
// table.
std::string PrinterLabel(PrinterType type) {
  return ValidType(type) ? Text(kLabels[type - 1]) : std::string();
}

// The strings start out empty, so an invalid type gives six empty lines, which
// ShowCompatibilityText shows as a blank box.
std::array<std::string, 6> CompatibilityText(PrinterType type) {
  std::array<std::string, 6> lines;
  if (ValidType(type))
    for (std::size_t k = 0; k < lines.size(); ++k)
      lines[k] = Text(kCompatibilityTexts[type - 1][k]);
  return lines;
}

// The text is filled up with blanks so that the background colour covers the whole width and not
// just the letters. Text longer than the width is written in full, not cut.
void WritePaddedRow(int column, int row, std::string_view text, int width, bool inverted) {
  Console& console = *platform.console;
  console.SetTextColour(inverted ? kBlack : kLightCyan);
  console.SetBackground(inverted ? kLightGrey : kBlack);
  std::string padded(text);
  if (padded.size() < static_cast<std::size_t>(width)) padded.resize(width, ' ');
  WriteAt(column, row, padded);
  // Writing leaves the cursor behind the text; it goes back to the start of the row.
  console.MoveCursor(column, row);
  console.SetTextColour(kWhite);
  console.SetBackground(kBlack);
}

// The frame covers columns 1 to 80 and rows 16 to 23, with the codes of code page 437's double
// lines. The edges leave out the four corners, which are written on their own afterwards.
void DrawExampleFrame() {
  Console& console = *platform.console;
  console.SetTextColour(kYellow);
  console.SetBackground(kGreen);
  for (int column = 2; column <= 79; ++column) {
    WriteCharacterAt(column, 16, 205);
    WriteCharacterAt(column, 23, 205);
  }
  for (int row = 17; row <= 22; ++row) {
    WriteCharacterAt(1, row, 186);
    WriteCharacterAt(80, row, 186);
  }
  WriteCharacterAt(1, 16, 201);
  WriteCharacterAt(1, 23, 200);
  WriteCharacterAt(80, 16, 187);
  WriteCharacterAt(80, 23, 188);
  console.SetTextColour(kWhite);
  // Written after the top edge, whose columns 2 to 5 it replaces, and before the background goes
  // back to black, so it stands on the frame's green.
  WriteAt(2, 16, "z.B.");
  console.SetBackground(kBlack);
  console.SetWindow(1, 1, kScreenColumns, kScreenRows);
}

void ShowCompatibilityText(const std::array<std::string, 6>& lines) {
  Console& console = *platform.console;
  console.SetTextColour(kYellow);
  console.SetBackground(kBlue);
  // The window is the inside of the frame, six rows of 78 columns. Clearing the screen then fills
  // only the box with blue and leaves the frame standing.
  console.SetWindow(2, 17, 79, 22);
  console.ClearScreen();
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (lines[k].empty()) continue;
    console.MoveCursor(1, static_cast<int>(k) + 1);
    console.Write(lines[k]);
  }
  console.SetWindow(1, 1, kScreenColumns, kScreenRows);
  console.SetTextColour(kWhite);
  console.SetBackground(kBlack);
}

// highlighted_row is a place in the list, 1 to 7, not a printer type; kListedPrinterTypes turns
// one into the other. The box below is redrawn only when the loop reaches the highlighted row, so
// a value outside 1 to 7 would show no bar and leave the old box.
void PaintPrinterList(const PrinterSet& printers, int highlighted_row) {
  for (int list_row = 1; list_row <= 7; ++list_row) {
    const int screen_row = kFirstListScreenRow + list_row - 1;
    const PrinterType type = kListedPrinterTypes[list_row - 1];
    platform.console->MoveCursor(kListColumn, screen_row);
    platform.console->ClearToEndOfRow();
    std::string label = PrinterLabel(type);
    if (printers.Has(type)) label += Text(" ausgewählt");
    const bool highlighted = list_row == highlighted_row;
    WritePaddedRow(kListColumn, screen_row, label, kBarWidth, highlighted);
    if (highlighted) ShowCompatibilityText(CompatibilityText(type));
  }
}

void SelectPrinters(PrinterSet& printers) {
  Console& console = *platform.console;
  console.ClearScreen();
  console.SetTextColour(kWhite);
  console.LowVideo();
  console.MoveCursor(1, 1);
  // The two bytes are code page 437's up and down arrows, added raw beside the converted text.
  WriteLine(Text("Bitte bewegen Sie mit den Tasten ") + "\x18\x19" + Text(" den Balken auf den"));
  WriteLine(Text("Drucker, mit dem TALVEK ausdrucken soll! Bestätigen Sie mit Return."));
  WriteLine(Text("Wiederholen Sie diesen Vorgang, falls Sie mehrere Drucker installieren"));
  WriteLine(Text("möchten."));
  WriteLine(Text("Drücken Sie die ESC-Taste um die Auswahl zu beenden. Mehrmalige Eingabe"));
  WriteLine(Text("der Returntaste schaltet zwischen auswählen oder nicht auswählen um."));

  int highlighted_row = 1;
  ScreenReadingKeys = "the printer selection";
  HideCursor();
  DrawExampleFrame();
  AskQuestion({Question::kPrinters, {}, 0, printers, {}});
  while (true) {
    PaintPrinterList(printers, highlighted_row);
    const KeyStroke stroke = ReadKeyStroke();
    // An extended key carries a scan code, any other key a character code. The same number can
    // occur in both, so each test below checks the flag as well as the code.
    const bool extended = stroke.extended;
    const std::uint8_t key = stroke.code;
    if (extended && key == kScanUp) {
      // The bar wraps round: up from row 1 goes to 7, and down from row 7 goes to 1.
      highlighted_row = highlighted_row == 1 ? 7 : highlighted_row - 1;
      PaintPrinterList(printers, highlighted_row);
    }
    if (extended && key == kScanDown) {
      highlighted_row = highlighted_row == 7 ? 1 : highlighted_row + 1;
      PaintPrinterList(printers, highlighted_row);
    }
    // Cleared after the key is read and before it is acted on: the message of a refused Escape
    // stays readable until the next key, and a new message is not wiped at once.
    ClearStatus();
    if (!extended && key == kReturn) {
      printers.Toggle(kListedPrinterTypes[highlighted_row - 1]);
    } else if (!extended && key == kEscape) {
      // Escape is the only way out, and only with at least one type selected, so the caller gets a
      // set that is not empty.
      if (!printers.Empty()) return;
      ShowStatus(Text("Es muß mindestens ein Drucker ausgewählt werden!"));
    }
  }
}

}  // namespace einricht
