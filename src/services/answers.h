// The answers of an unattended run (--answers): each question takes its answer by name where
// its dialog would read the first key, typed as a key script giving the same answer types it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/key_supply.h"
#include "services/shared_types.h"

namespace einricht {

// What an answers file gave, by answer name. `users` is no question: it goes where --users goes.
struct Answers {
  std::optional<std::string> path;       // "path": code page 437, typed into the path field
  std::optional<PrinterSet> printers;    // "printers": the whole set wanted
  std::optional<bool> delete_old_fonts;  // "old-fonts": delete (true) or keep
  std::optional<char> drive;             // "drive": the letter typed at the drive question
  bool confirm = true;                   // "confirm": install (true) or cancel at the summary
  // "dos-keys": the keys typed into DOS programs, in order, each as the codes the program reads
  std::optional<std::vector<std::vector<std::uint8_t>>> dos_keys;
};

// The places where the program asks, each named after its dialog.
enum class Question : std::uint8_t {
  kNone,            // no dialog is asking: a wait that no answer serves (the diskette prompt)
  kPath,            // the path dialog
  kPrinters,        // the printer selection
  kSummary,         // Return, Esc or Ctrl-X on the summary
  kOldFonts,        // whether the fonts of an earlier version are deleted (j/n)
  kDrive,           // the diskette drive of the add-printer mode
  kAddPrinterMenu,  // F1 or Esc
  kAnyKey,          // a screen that waits for any key
};

// A question as its dialog asks it, with what its answer is typed into.
struct AskedQuestion {
  Question question = Question::kNone;
  std::string field;            // kPath, kDrive: the text the field shows
  std::size_t field_limit = 0;  // kPath, kDrive: the most characters the field takes
  PrinterSet printers;          // kPrinters: the set the list starts from, row 1 highlighted
  std::string refusal;          // asked again: the status message that refused the answer
};

// The question a dialog is asking, until its answer is typed: the one program-wide value of the
// answers, beside those of shared/program_state.h, which cannot know the printer set.
extern AskedQuestion CurrentQuestion;

// Each dialog says so just before its first key read; the question lasts until its answer is
// typed.
void AskQuestion(AskedQuestion question);
void AskQuestion(Question question);

// The answers as keys, typed when the program waits for a key of the question it asks. A
// question that comes without its answer, or whose answer its dialog refused, ends the program
// with kExitScriptRanOut and one line naming it.
class AnswerKeys : public KeySupply {
 public:
  explicit AnswerKeys(Answers answers) : answers_(std::move(answers)) {}
  std::vector<std::uint8_t> MoreKeys() override;
  std::vector<std::uint8_t> NextDosKey() override;
  std::string NoDosKeyLeft() const override;

 private:
  Answers answers_;
  int menu_passes_ = 0;
  std::size_t dos_keys_typed_ = 0;
};

}  // namespace einricht
