// The asciicast writer: the header line, then one event line per frame and per read.
#include "platform/terminal/session_recording.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/text/cp437.h"
#include "platform/text/printable.h"

namespace einricht {
namespace {

void AppendEscaped(std::string& out, unsigned code) {
  static const char kHex[] = "0123456789abcdef";
  out += "\\u00";
  out += kHex[(code >> 4) & 0xF];
  out += kHex[code & 0xF];
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The number of bytes at the end that begin a UTF-8 character not yet complete.
std::size_t UnfinishedTail(std::string_view bytes) {
  // Looking back three bytes is enough: a UTF-8 character has at most four, so an unfinished one
  // has at most three.
  for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
    unsigned char c = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: the lead is further back
    std::size_t length = c >= 0xC2 && c <= 0xDF   ? 2
                         : c >= 0xE0 && c <= 0xEF ? 3
                         : c >= 0xF0 && c <= 0xF4 ? 4
                                                  : 0;
    // For text ending in E2 82, back = 2 finds the lead E2 of a three-byte character, and 3 > 2
    // holds back both bytes. Once AC has followed, back = 3 and nothing is held.
    return length > back ? back : 0;
  }
  return 0;
}

std::string Latin1AsUtf8(std::string_view bytes) {
  std::string utf8;
  for (unsigned char c : bytes) AppendUtf8(utf8, c);
  return utf8;
}

}  // namespace

std::string JsonString(std::string_view bytes) {
  std::string out = "\"";
  while (!bytes.empty()) {
    unsigned char c = static_cast<unsigned char>(bytes[0]);
    std::size_t length = Utf8CharacterLength(bytes);
    // The length must become 1 here, or remove_prefix would take nothing and the loop would not
    // end.
    if (length == 0) {
      out += kReplacement;
      length = 1;
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      AppendEscaped(out, c);
    } else {
      out.append(bytes.substr(0, length));
    }
    bytes.remove_prefix(length);
  }
  return out + "\"";
}

Result<std::unique_ptr<SessionRecording>> SessionRecording::Open(const std::string& path, int width,
                                                                 int height) {
  Result<std::unique_ptr<OutputFile>> opened = OutputFile::Open(path);
  if (!opened) {
    return Failed("cannot write the recording " + Printable(path) + ": " + opened.reason());
  }
  std::unique_ptr<OutputFile> file = std::move(*opened);
  std::string header = "{\"version\": 2, \"width\": " + std::to_string(width) +
                       ", \"height\": " + std::to_string(height) +
                       ", \"timestamp\": " + std::to_string(std::time(nullptr)) + ", \"env\": {";
  // Stays empty until a variable has been written, so an unset SHELL leaves no stray comma before
  // TERM.
  const char* separator = "";
  for (const char* name : {"SHELL", "TERM"}) {
    const char* value = std::getenv(name);
    if (value == nullptr) continue;
    header += separator + JsonString(name) + ": " + JsonString(value);
    separator = ", ";
  }
  header += "}}\n";
  file->Write(header);
  return std::unique_ptr<SessionRecording>(new SessionRecording(std::move(file)));
}

// Event times count from here on the steady clock, so setting the system's time does not shift
// them.
SessionRecording::SessionRecording(std::unique_ptr<OutputFile> file)
    : file_(std::move(file)), start_(std::chrono::steady_clock::now()) {}

SessionRecording::~SessionRecording() = default;

// The held bytes go out while the file is still open. They begin a character that never got its
// end, so JsonString turns them into U+FFFD.
Result<> SessionRecording::Close() {
  Event('o', unfinished_output_);
  Event('i', unfinished_input_);
  unfinished_output_.clear();
  unfinished_input_.clear();
  return CloseOutputFile(file_);
}

// Belongs before the first event: from then on Whole bypasses the held bytes, and a character
// start kept earlier would come out only at Close.
void SessionRecording::TakeBytesAsLatin1() {
  latin1_ = true;
}

void SessionRecording::Output(std::string_view bytes) {
  Whole('o', unfinished_output_, bytes);
}

void SessionRecording::Input(std::string_view bytes) {
  Whole('i', unfinished_input_, bytes);
}

// A character that a read or write split is recorded whole, with the event that completes it.
void SessionRecording::Whole(char kind, std::string& unfinished, std::string_view bytes) {
  if (latin1_) {
    Event(kind, Latin1AsUtf8(bytes));
    return;
  }
  std::string text = unfinished;
  text.append(bytes);
  std::size_t tail = UnfinishedTail(text);
  // The tail is saved before the resize cuts it off. When the call brought only the start of a
  // character, text ends up empty and Event writes no line.
  unfinished = text.substr(text.size() - tail);
  text.resize(text.size() - tail);
  Event(kind, text);
}

void SessionRecording::Event(char kind, std::string_view bytes) {
  if (bytes.empty() || !file_) return;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  char time[32];
  // The decimal point depends on LC_NUMERIC staying at the C locale; a decimal comma would break
  // the JSON array.
  std::snprintf(time, sizeof time, "%.6f", seconds);
  std::string line = std::string("[") + time + ", \"" + kind + "\", " + JsonString(bytes) + "]\n";
  file_->Write(line);
}

}  // namespace einricht
