// The answers file of --answers: one answer a line, "name = value", read and checked before
// anything else is done.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "services/answers.h"

namespace einricht {

struct AnswersFile {
  Answers answers;
  std::optional<int> users;  // "users", which goes where --users goes
};

struct AnswersFileResult {
  AnswersFile file;
  std::string error;  // empty when the text is right; else names the line and what is wrong
};

// Blank lines and lines whose first non-blank character is '#' are skipped; names are matched
// without regard to case; blanks around names and values do not count. Each name at most once.
AnswersFileResult ParseAnswers(std::string_view text);

// Reads FILE ("-": standard input) and parses it. Fails with one line naming the file when it
// cannot be read or is malformed.
Result<AnswersFile> LoadAnswers(const std::string& file);

// The printer types a "printers" item names: its number, or words that each are a word of
// exactly one type's list label (runs of ASCII letters and digits, without regard to case).
// Empty when it names none; several when the words fit more than one type.
std::vector<PrinterType> PrinterTypesNamed(std::string_view item);

}  // namespace einricht
