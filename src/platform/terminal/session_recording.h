// A terminal session written as an asciicast (version 2), the form terminal users share
// sessions in: a header line, then one line per event with its time since the start.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "platform/output_file.h"
#include "platform/result.h"

namespace einricht {

class SessionRecording {
 public:
  // Fails when the file cannot be written.
  static Result<std::unique_ptr<SessionRecording>> Open(const std::string& path, int width,
                                                        int height);
  ~SessionRecording();
  SessionRecording(const SessionRecording&) = delete;
  SessionRecording& operator=(const SessionRecording&) = delete;

  // Each event line is handed over at once, so a crash keeps what was shown.
  // A UTF-8 character split between two calls is recorded whole with the second; bytes that
  // form no UTF-8 are recorded as U+FFFD.
  void Output(std::string_view bytes);  // what went to the terminal
  void Input(std::string_view bytes);   // what came from it
  // The terminal's bytes are ISO 8859-1 (its locale's), each byte one character.
  void TakeBytesAsLatin1();
  // Closes the file; later events are dropped. Fails when a line or the close did not reach
  // the file.
  Result<> Close();

 private:
  explicit SessionRecording(std::unique_ptr<OutputFile> file);
  void Whole(char kind, std::string& unfinished, std::string_view bytes);
  void Event(char kind, std::string_view bytes);

  std::unique_ptr<OutputFile> file_;
  bool latin1_ = false;
  std::string unfinished_output_, unfinished_input_;  // the start of a split character
  std::chrono::steady_clock::time_point start_;
};

// A JSON string of terminal bytes: UTF-8 as it is, each byte that forms no UTF-8 character as
// U+FFFD, so the line stays valid JSON.
std::string JsonString(std::string_view bytes);

}  // namespace einricht
