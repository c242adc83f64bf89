// The answers parser over any text, and the keys each answer it accepts types at each question.
#include <string_view>

#include "fuzz/entries/fuzz_entries.h"
#include "fuzz/support/fuzz_world.h"
#include "launch/answers_file.h"
#include "platform/ending/process_end.h"
#include "platform/exit_codes.h"
#include "platform/keys.h"
#include "services/answers.h"

namespace einricht::fuzz {
namespace {

// Keys the dialogs can take: printable codes and Return, Esc, Ctrl-X, or 0 and a scan code.
void RequireTypeable(const std::vector<std::uint8_t>& keys) {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == kExtendedKey) {
      // The pre-increment steps onto the scan code, so that byte is never judged as a key of its
      // own, whatever its value. A 0 as the last byte fails here.
      Require(++i < keys.size(), "an extended key without its scan code");
      continue;
    }
    Require(keys[i] >= kSpace || keys[i] == kReturn || keys[i] == kEscape || keys[i] == kCtrlX,
            "a control key " + std::to_string(keys[i]) + " typed");
  }
}

}  // namespace

int FuzzAnswers(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const AnswersFileResult parsed = ParseAnswers(text);
  if (!parsed.error.empty()) return 0;
  const Answers& answers = parsed.file.answers;
  if (answers.printers) {
    Require(!answers.printers->Empty(), "an empty printer set accepted");
    // Bit n of the first byte stands for type n: types 1 and 3 give 0x0A, which passes, while bit
    // 0 or anything in the second byte does not.
    Require((answers.printers->bytes[0] & 1) == 0 && answers.printers->bytes[1] == 0,
            "a printer type outside 1 to 7");
  }
  if (parsed.file.users)
    Require(*parsed.file.users >= 1 && *parsed.file.users <= 255, "users outside 1 to 255");

  // One AnswerKeys serves the whole loop, so what it keeps from one question is still there at the
  // next; kAddPrinterMenu comes twice to ask it again later on.
  AnswerKeys keys(answers);
  for (Question question : {Question::kPath, Question::kPrinters, Question::kSummary,
                            Question::kOldFonts, Question::kDrive, Question::kAddPrinterMenu,
                            Question::kAnyKey, Question::kAddPrinterMenu}) {
    AskQuestion({question, "C:\\TALVEK\\", 44, {}, {}});
    try {
      // Ending the process is an accepted outcome for a question, provided it has this exit code
      // and a report. The catch sits inside the loop so that the remaining questions are still
      // asked.
      RequireTypeable(keys.MoreKeys());
    } catch (const ProcessEnd& end) {
      Require(end.exit_code == kExitScriptRanOut && !end.report.empty(),
              "a question ended without its line");
    }
  }
  // The question asked outlives this call, and the next input runs in the same process, so none is
  // left open.
  AskQuestion(Question::kNone);
  return 0;
}

}  // namespace einricht::fuzz
