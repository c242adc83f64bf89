// The demo world: a diskette A/ of our own making (sample program files, self-extracting
// archives as small shell scripts, a font archive, stand-ins for the application's tools) and
// an empty hard disk C/. Host-side set-up for --demo, not part of the installer's own work.
#include "demo/demo_world.h"

#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "demo/demo_font_archive.h"
#include "platform/text/cp437.h"
#include "platform/text/printable.h"

namespace einricht {
namespace {

namespace fs = std::filesystem;

// Where PACK.EXE finds the archive it "unpacks": a host directory whose name is no 8.3 name,
// so the setup program never sees it on the diskette.
constexpr char kHiddenPackDirectory[] = ".pack-daten";
// Closes the here-documents that ArchiveScript writes. No embedded script may hold this word alone
// on a line: the shell would end the file there and run the rest as commands.
constexpr char kHereDocEnd[] = "TALVEK_ENDE";

// Whether `script` is empty is the only switch: ArchiveScript and DemoArchiveDataFiles both test
// it, and `lines` is ignored once a script is set.
struct DemoFile {
  std::string name;
  std::vector<std::string> lines;  // a text file in code page 437 with CR LF line ends ...
  std::string script;              // ... or, when set, an executable shell script
};

// Inside single quotes the shell expands nothing, but a single quote cannot be escaped there
// either. Each one therefore closes the string, adds an escaped quote and opens it again: it's
// becomes 'it'\''s'. An empty text gives '', which still counts as an argument.
std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += (c == '\'') ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The lines are UTF-8 in this source and are converted one by one. The last line gets its CR LF
// too, and an empty string in the list becomes a blank line.
std::string TextFileBytes(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += Utf8ToCp437(line) + "\r\n";
  return bytes;
}

// A self-extracting archive: run in a directory, it writes its files there.
std::string ArchiveScript(const std::string& archive, const std::vector<DemoFile>& files) {
  std::string script = "#!/bin/sh\n# Selbstentpackendes Archiv " + archive +
                       " (Demo): legt seine Dateien im aktuellen Verzeichnis ab.\n";
  for (const DemoFile& file : files) {
    if (file.script.empty()) {
      // The shell's printf repeats its format until the arguments run out, so one call with a
      // quoted argument per line ends each of them in CR LF, as TextFileBytes does.
      script += "printf '%s\\r\\n'";
      for (const std::string& line : file.lines) {
        script += ' ';
        script += ShellQuoted(Utf8ToCp437(line));
      }
      script += " > " + ShellQuoted(file.name) + "\n";
    } else {
      // The quoted end word keeps the shell from expanding $ and backslashes in the embedded
      // script, which must reach the file unchanged. The script has to end in a newline, or the
      // end word would not start a line of its own. A file made by redirection is not executable,
      // hence the chmod.
      script += "cat > " + ShellQuoted(file.name) + " <<'" + kHereDocEnd + "'\n" + file.script +
                kHereDocEnd + "\nchmod +x " + ShellQuoted(file.name) + "\n";
    }
  }
  script += "echo " +
            ShellQuoted(archive + ": " + std::to_string(files.size()) + " Dateien entpackt.") +
            "\n";
  return script;
}

const char kAnlageScript[] = R"SH(#!/bin/sh
# ANLAGE (Demo-Platzhalter des Konfigurationsprogramms); schreibt neben sich:
#   /new VERZEICHNIS\   ANLAGE.DAT (654 Bytes): Laengenbyte, Schriftenverzeichnis, Nullen
#   /printer FLAGS      PRI_FLAG.DAT (2 Bytes): Bit k des ersten Bytes fuer Druckertyp k
here=$(dirname "${TALVEK_PROGRAM:-$0}")

byte() {
  if [ "$1" -eq 0 ]; then
    head -c 1 /dev/zero
  else
    printf "\\$(printf '%03o' "$1")"
  fi
}

case "$1" in
  /new | /NEW)
    fonts="${2}FONTS\\"
    length=$(printf '%s' "$fonts" | wc -c)
    length=$((length))
    if [ "$length" -gt 255 ]; then
      echo "ANLAGE: Verzeichnis zu lang." >&2
      exit 1
    fi
    { byte "$length"; printf '%s' "$fonts"; head -c $((653 - length)) /dev/zero; } > "$here/ANLAGE.DAT"
    printf 'ANLAGE: Schriftenverzeichnis %s eingetragen.\n' "$fonts"
    ;;
  /printer | /PRINTER)
    flags=$2
    bits=0
    k=1
    while [ "$k" -le 7 ]; do
      if [ "$(printf '%s' "$flags" | cut -c "$k")" = 1 ]; then bits=$((bits | (1 << k))); fi
      k=$((k + 1))
    done
    { byte "$bits"; byte 0; } > "$here/PRI_FLAG.DAT"
    printf 'ANLAGE: Drucker %s eingetragen.\n' "$flags"
    ;;
  *)
    printf 'ANLAGE: unbekannter Aufruf: %s\n' "$*" >&2
    exit 1
    ;;
esac
)SH";

// Counts the files below FONTS beside the program, subdirectories included. When that directory
// does not exist, find's message is discarded and the count is 0.
const char kTypstartScript[] = R"SH(#!/bin/sh
# TYPSTART (Demo-Platzhalter): meldet, welche Schriften es vorfindet.
here=$(dirname "${TALVEK_PROGRAM:-$0}")
count=$(find "$here/FONTS" -type f 2>/dev/null | wc -l)
printf 'TYPSTART: %d Schriftdateien gefunden.\n' "$((count))"
)SH";

const char kTalvekScript[] = R"SH(#!/bin/sh
# TALVEK (Demo-Platzhalter des Anwendungsprogramms).
printf '%s\n' "TALVEK (Demo): Hier würde das Textprogramm starten."
)SH";

const char kSetupStandInScript[] = R"SH(#!/bin/sh
# EINRICHT (Demo-Platzhalter): das Einrichtungsprogramm selbst ist einricht.
printf '%s\n' "Bitte starten Sie einricht; nach der Installation fügt" \
  "  einricht --demo DEMO-VERZEICHNIS --cd 'C:\TALVEK'" "weitere Drucker hinzu."
)SH";

// @HIDDEN@: the hidden directory's name; @FALLBACK@: the archive's host path when the world was
// made, for a child that does not get the drive table.
const char kPackScript[] = R"SH(#!/bin/sh
# Selbstentpackendes Schriftarchiv PACK (Demo): legt PACK.DAT im aktuellen Verzeichnis ab.
# Das Archiv liegt auf der Diskette in einem Verzeichnis, das DOS nicht sieht.
unpack() {
  if [ -f "$1" ]; then
    cp "$1" PACK.DAT && echo "PACK: Schriftarchiv entpackt." && exit 0
  fi
}
IFS=';'
for mapping in $TALVEK_DRIVES; do
  unpack "${mapping#?=}/@HIDDEN@/PACK.DAT"
done
unpack @FALLBACK@
echo "PACK: Schriftarchiv nicht gefunden." >&2
exit 1
)SH";

// Replaces the first occurrence only and returns the text unchanged when there is none, so a
// misspelt placeholder goes unnoticed here.
std::string ReplacedOnce(std::string text, const std::string& find, const std::string& with) {
  const std::size_t at = text.find(find);
  if (at != std::string::npos) text.replace(at, find.size(), with);
  return text;
}

// The hidden name lands inside double quotes in the script and goes in bare, so it must hold no
// character special to the shell there. The fallback path stands alone as an argument and is
// therefore quoted. It is inserted last, so that its own text is never searched for a placeholder.
// The script tries each mapping in TALVEK_DRIVES first, cutting off the drive letter and the
// equals sign, and reaches the fallback only when none of them worked.
std::string PackScript(const fs::path& archive) {
  return ReplacedOnce(ReplacedOnce(kPackScript, "@HIDDEN@", kHiddenPackDirectory), "@FALLBACK@",
                      ShellQuoted(archive.string()));
}

std::vector<DemoFile> ProgramArchive() {
  return {
      {"TALVEK.EXE", {}, kTalvekScript},
      {"ANLAGE.EXE", {}, kAnlageScript},
      {"TYPSTART.EXE", {}, kTypstartScript},
      {"PROGRAMM.DAT", {"TALVEK Programmdaten (Demo)", "Version=2.0", "Sprache=Deutsch"}, {}},
  };
}

std::vector<DemoFile> TextArchive() {
  return {
      {"BRIEF.TXT",
       {"Sehr geehrte Damen und Herren,", "",
        "vielen Dank für Ihre freundliche Anfrage vom 12. März.",
        "Gerne senden wir Ihnen unsere Unterlagen zu.", "", "Mit freundlichen Grüßen"},
       {}},
      {"EINLADNG.TXT",
       {"Einladung zum Sommerfest", "", "Am Samstag ab 15 Uhr im Garten hinter der Bücherei.",
        "Für Kuchen und Getränke ist gesorgt."},
       {}},
      {"REZEPT.TXT",
       {"Apfelkuchen", "", "250 g Mehl, 125 g Butter, 100 g Zucker, 1 Ei,",
        "1 kg Äpfel, etwas Zimt. Bei 180 Grad 45 Minuten backen."},
       {}},
  };
}

std::vector<DemoFile> ManualArchive() {
  return {
      {"INHALT.TXT",
       {"Handbuch (Demo)", "", "1  Erste Schritte", "2  Texte schreiben und drucken"},
       {}},
      {"KAPITEL1.TXT",
       {"1  Erste Schritte", "", "Geben Sie im Programmverzeichnis TALVEK ein und drücken",
        "Sie die Return-Taste."},
       {}},
      {"KAPITEL2.TXT",
       {"2  Texte schreiben und drucken", "",
        "Wählen Sie vor dem Drucken die passende Schrift für Ihren Drucker."},
       {}},
  };
}

std::vector<DemoFile> HelpArchive() {
  return {
      {"HILFE.TXT", {"Hilfe (Demo)", "", "F1   diese Hilfe", "F10  Programm beenden"}, {}},
      {"EINSTELL.DAT", {"Rand links=10", "Rand rechts=75", "Zeilen je Seite=66"}, {}},
      {"GERAETE.TXT", {"Bekannte Druckertypen:", "9 Nadeln, 24 Nadeln, Laser, Tinte"}, {}},
  };
}

// After a line naming the font come all 256 byte values in order, so the data holds zeros, CR and
// LF and survives only binary reading and writing. The name in the first line makes each font's
// data different.
std::string FontData(const std::string& name, const std::string& kind) {
  std::string data = Utf8ToCp437("TALVEK-Schrift " + name + " (" + kind + "), Beispieldaten\r\n");
  for (int i = 0; i < 256; ++i) data += static_cast<char>(i);
  return data;
}

}  // namespace

// Each entry stores its full DOS path, base included, and one of them lies in a subdirectory,
// LASER. MakeFontArchive returns an empty string for any path above 79 characters; the longest
// here, with KURSIV.LAS, has 32.
std::string DemoFontArchiveBytes() {
  const std::string base = "C:\\TALVEK\\FONTS\\";
  struct Font {
    const char* name;
    const char* kind;
  };
  const Font fonts[] = {
      {"BILD.SCR", "Bildschirm"},         {"BILDFETT.SCR", "Bildschirm"},
      {"ANTIQUA.09P", "9 Nadeln"},        {"GROTESK.09P", "9 Nadeln"},
      {"ANTIQUA.24P", "24 Nadeln"},       {"GROTESK.24P", "24 Nadeln"},
      {"ANTIQUA.LAS", "Laser und Tinte"}, {"LASER\\KURSIV.LAS", "Laser und Tinte"},
  };
  std::vector<ArchivedFont> entries;
  for (const Font& font : fonts)
    entries.push_back({base + font.name, FontData(font.name, font.kind)});
  return MakeFontArchive(base, entries);
}

// These bytes become the file SYSTEM on the diskette, whose existence is how CreateDemoWorld
// recognises a finished one.
std::string DemoLabelFile() {
  return TextFileBytes({"TALVEK Demo-Diskette SYSTEM"});
}

std::string DemoReadme() {
  return TextFileBytes(
      {"TALVEK (Demo)", "",
       "Diese Diskette ist ein Beispiel: alle Programme darauf sind Platzhalter."});
}

// Gives the text files an archive unpacks, with the same bytes its script writes, and leaves out
// the files that are scripts. The archive name must match exactly, in capitals and without .EXE;
// any other name gives an empty list.
std::vector<DemoDataFile> DemoArchiveDataFiles(const std::string& archive) {
  std::vector<DemoFile> files = archive == "TK"         ? ProgramArchive()
                                : archive == "TXT"      ? TextArchive()
                                : archive == "HANDBUCH" ? ManualArchive()
                                : archive == "SYS"      ? HelpArchive()
                                                        : std::vector<DemoFile>{};
  std::vector<DemoDataFile> data;
  for (const DemoFile& file : files)
    if (file.script.empty()) data.push_back({file.name, TextFileBytes(file.lines)});
  return data;
}

namespace {

bool WriteHostFile(const fs::path& path, const std::string& bytes, bool executable,
                   std::string& error) {
  std::error_code code;
  // The result is not checked here: without its directory the file cannot be opened, and the test
  // after closing reports that.
  fs::create_directories(path.parent_path(), code);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes what is still buffered, so a full disk may show only now. The stream must be
  // tested after this call, not before.
  out.close();
  if (!out) {
    error = "cannot write " + Printable(path.string());
    return false;
  }
  if (executable) {
    // Adding leaves the bits the file already has: a file created as 0644 becomes 0755.
    fs::permissions(path, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add, code);
    if (code) {
      error = "cannot make " + Printable(path.string()) + " executable: " + code.message();
      return false;
    }
  }
  return true;
}

// Written under `a`; PACK.EXE is told where the archive will lie once `a` is renamed to
// `destination`.
bool WriteDiskette(const fs::path& a, const fs::path& destination, std::string& error) {
  const fs::path hidden_archive = a / kHiddenPackDirectory / "PACK.DAT";
  struct HostFile {
    fs::path path;
    std::string bytes;
    bool executable;
  };
  // PACK.EXE gets an absolute path because it runs in whatever directory it is to unpack into,
  // where a relative one would point elsewhere.
  const std::vector<HostFile> files = {
      {a / "SYSTEM", DemoLabelFile(), false},
      {a / "EINRICHT.EXE", kSetupStandInScript, true},
      {a / "PACK.EXE", PackScript(fs::absolute(destination / kHiddenPackDirectory / "PACK.DAT")),
       true},
      {hidden_archive, DemoFontArchiveBytes(), false},
      {a / "TALVEK" / "LIESMICH.TXT", DemoReadme(), false},
      {a / "TALVEK" / "TK.EXE", ArchiveScript("TK", ProgramArchive()), true},
      {a / "TALVEK" / "TEXTE" / "TXT.EXE", ArchiveScript("TXT", TextArchive()), true},
      {a / "TALVEK" / "TEXTE" / "HANDBUCH" / "HANDBUCH.EXE",
       ArchiveScript("HANDBUCH", ManualArchive()), true},
      {a / "TALVEK" / "SYS" / "SYS.EXE", ArchiveScript("SYS", HelpArchive()), true},
  };
  // Stops at the first failure and leaves the files written so far in `a`; clearing them away is
  // up to the caller.
  for (const HostFile& file : files)
    if (!WriteHostFile(file.path, file.bytes, file.executable, error)) return false;
  return true;
}

}  // namespace

// Can be called again on the same directory: with A/SYSTEM in place only a missing C is created.
// On failure `error` holds the message.
bool CreateDemoWorld(const std::filesystem::path& dir, std::string& error) {
  std::error_code code;
  const fs::path diskette = dir / "A";
  const fs::path disk = dir / "C";
  // An existing world is kept as it is: its hard disk may hold an installation. A new
  // diskette is made aside and put in place whole, so a failure never leaves half of one.
  if (!fs::exists(diskette / "SYSTEM", code)) {
    // A directory with files but no SYSTEM may belong to someone else, so it is refused rather
    // than replaced. An empty one is accepted.
    if (fs::exists(diskette, code) && !fs::is_empty(diskette, code)) {
      error = Printable(diskette.string()) + " holds files but no diskette of the demo world";
      return false;
    }
    // The staging directory lies beside the final one, so the rename normally stays within one
    // file system. Leftovers of an earlier failed run are removed first, or they would become part
    // of the new diskette.
    const fs::path staging = dir / "A.neu";
    fs::remove_all(staging, code);
    fs::create_directories(staging, code);
    if (code) {
      error = "cannot create " + Printable(staging.string()) + ": " + code.message();
      return false;
    }
    if (!WriteDiskette(staging, diskette, error)) return false;
    // Its error is not checked, as the rename that follows sets `code` anew and fails if something
    // is still in the way.
    fs::remove(diskette, code);  // an empty directory at most
    fs::rename(staging, diskette, code);
    if (code) {
      error = "cannot create " + Printable(diskette.string()) + ": " + code.message();
      return false;
    }
  }
  // Runs for a kept diskette too. An existing directory is no error here, though the call then
  // returns false, so `code` is tested and not the return value.
  fs::create_directories(disk, code);
  if (code) {
    error = "cannot create " + Printable(disk.string()) + ": " + code.message();
    return false;
  }
  return true;
}

}  // namespace einricht
