// The answers typed as keys, and the one line that ends a run when a question has no answer or
// its dialog refused the one given.
#include "services/answers.h"

#include <string>

#include "platform/ending/process_end.h"
#include "platform/exit_codes.h"
#include "platform/keys.h"
#include "platform/text/cp437.h"

namespace einricht {
namespace {

using Keys = std::vector<std::uint8_t>;

// An extended key takes two codes, the marker and then the scan code, in the order in which
// ReadKeyStroke reads them.
void Extended(Keys& keys, std::uint8_t scan_code) {
  keys.push_back(kExtendedKey);
  keys.push_back(scan_code);
}

// Does not return, which is why MoreKeys may dereference the optional answer right after the
// check.
[[noreturn]] void Unanswered(const char* name, const char* question) {
  EndProcess(kExitScriptRanOut,
             std::string("the answers have no \"") + name + "\" for " + question);
}

[[noreturn]] void Refused(const char* dialog, const char* name, const std::string& why) {
  EndProcess(kExitScriptRanOut,
             std::string("the ") + dialog + " refused the answer \"" + name + "\": " + why);
}

// The field cleared from its first column, the answer typed, Return.
Keys FieldKeys(const AskedQuestion& asked, const std::string& answer, const char* dialog,
               const char* name) {
  // A refusal means this answer was already typed and turned down. Typing it again would only
  // repeat the question, so the run ends here.
  if (!asked.refusal.empty()) Refused(dialog, name, Cp437ToUtf8(asked.refusal));
  if (answer.size() > asked.field_limit) {
    Refused(dialog, name,
            "its field takes at most " + std::to_string(asked.field_limit) + " characters, \"" +
                Cp437ToUtf8(answer) + "\" has " + std::to_string(answer.size()));
  }
  Keys keys;
  Extended(keys, kScanHome);
  // Home and one Delete for each character shown empty the field. With "C:\" shown and "D:\X" as
  // the answer that makes 2 + 6 + 4 codes, and Return as the 13th.
  for (std::size_t i = 0; i < asked.field.size(); ++i) Extended(keys, kScanDelete);
  keys.insert(keys.end(), answer.begin(), answer.end());
  keys.push_back(kReturn);
  return keys;
}

// From row 1 down the list, Return on each row whose type is to change, then Esc.
Keys PrinterKeys(const PrinterSet& from, const PrinterSet& wanted) {
  Keys keys;
  int highlighted_row = 1;
  for (int list_row = 1; list_row <= static_cast<int>(kListedPrinterTypes.size()); ++list_row) {
    const PrinterType type = kListedPrinterTypes[list_row - 1];
    if (from.Has(type) == wanted.Has(type)) continue;
    // The highlight only moves down, and Return is taken to leave it in place. If rows 2 and 4
    // differ, the keys are Down, Return, Down, Down, Return, Esc.
    for (; highlighted_row < list_row; ++highlighted_row) Extended(keys, kScanDown);
    keys.push_back(kReturn);
  }
  keys.push_back(kEscape);
  return keys;
}

}  // namespace

AskedQuestion CurrentQuestion;

void AskQuestion(AskedQuestion question) {
  CurrentQuestion = std::move(question);
}

void AskQuestion(Question question) {
  // Suits only questions without a field or a printer list: with a limit of 0, FieldKeys would
  // refuse any answer that is not empty.
  AskQuestion(AskedQuestion{question, {}, 0, {}, {}});
}

std::vector<std::uint8_t> AnswerKeys::MoreKeys() {
  const AskedQuestion asked = std::move(CurrentQuestion);
  // The question is used up here, so its answer is typed once. Another call before the next
  // AskQuestion finds kNone and supplies no keys.
  CurrentQuestion = AskedQuestion{};
  switch (asked.question) {
    case Question::kNone:
      return {};
    case Question::kPath:
      if (!answers_.path) Unanswered("path", "the path dialog (the target directory)");
      return FieldKeys(asked, *answers_.path, "path dialog", "path");
    case Question::kPrinters: {
      if (!answers_.printers) Unanswered("printers", "the printer selection");
      // Checked before any key is made, because PrinterKeys would press Return on every row that
      // differs, including an installed type missing from the wanted set.
      for (PrinterType type : kListedPrinterTypes) {
        if (asked.printers.Has(type) && !answers_.printers->Has(type)) {
          Refused("printer selection", "printers",
                  "type " + std::to_string(type) + " is installed and cannot be taken away");
        }
      }
      return PrinterKeys(asked.printers, *answers_.printers);
    }
    case Question::kSummary:
      return {answers_.confirm ? kReturn : kCtrlX};
    case Question::kOldFonts:
      if (!answers_.delete_old_fonts) {
        Unanswered("old-fonts",
                   "the question whether the fonts of the earlier version are deleted "
                   "(delete or keep)");
      }
      return {static_cast<std::uint8_t>(*answers_.delete_old_fonts ? 'j' : 'n')};
    case Question::kDrive:
      if (!answers_.drive) Unanswered("drive", "the question of the diskette drive (A or B)");
      return FieldKeys(asked, std::string(1, *answers_.drive), "drive question", "drive");
    case Question::kAddPrinterMenu: {
      // F1 once for the printers wanted, then leave.
      Keys keys;
      // The counter moves only when printers were given: the first pass then presses F1 and later
      // ones Esc. Without printers the first pass already leaves.
      if (answers_.printers && menu_passes_++ == 0)
        Extended(keys, kScanF1);
      else
        keys.push_back(kEscape);
      return keys;
    }
    case Question::kAnyKey:
      return {kReturn};
  }
  return {};
}

std::vector<std::uint8_t> AnswerKeys::NextDosKey() {
  // An empty result stands both for no list at all and for a list used up; NoDosKeyLeft tells the
  // two apart. The counter advances by whole keys, each of which may hold several codes.
  if (!answers_.dos_keys || dos_keys_typed_ == answers_.dos_keys->size()) return {};
  return (*answers_.dos_keys)[dos_keys_typed_++];
}

std::string AnswerKeys::NoDosKeyLeft() const {
  if (!answers_.dos_keys)
    return "the answers have no \"dos-keys\" for the key a DOS program waits for";
  return "the answers' \"dos-keys\" has no key left (" + std::to_string(dos_keys_typed_) +
         " typed) for the key a DOS program waits for";
}

}  // namespace einricht
