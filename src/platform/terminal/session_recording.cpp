// The asciicast writer: the header line, then one event line per frame and per read.
#include "platform/terminal/session_recording.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/cp437.h"
#include "platform/printable.h"

namespace einricht {
namespace {

void AppendEscaped(std::string& out, unsigned code) {
  static const char kHex[] = "0123456789abcdef";
  out += "\\u00";
  out += kHex[(code >> 4) & 0xF];
  out += kHex[code & 0xF];
}

void AppendCodePoint(std::string& out, unsigned code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

std::string JsonString(std::string_view bytes) {
  std::string out = "\"";
  while (!bytes.empty()) {
    unsigned char c = static_cast<unsigned char>(bytes[0]);
    std::size_t length = Utf8CharacterLength(bytes);
    if (length == 0) {
      AppendCodePoint(out, c);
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

std::unique_ptr<SessionRecording> SessionRecording::Open(const std::string& path, int width,
                                                         int height, std::string& error) {
  std::string reason;
  std::unique_ptr<OutputFile> file = OutputFile::Open(path, reason);
  if (!file) {
    error = "cannot write the recording " + Printable(path) + ": " + reason;
    return nullptr;
  }
  std::string header = "{\"version\": 2, \"width\": " + std::to_string(width) +
                       ", \"height\": " + std::to_string(height) +
                       ", \"timestamp\": " + std::to_string(std::time(nullptr)) + ", \"env\": {";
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

SessionRecording::SessionRecording(std::unique_ptr<OutputFile> file)
    : file_(std::move(file)), start_(std::chrono::steady_clock::now()) {}

SessionRecording::~SessionRecording() = default;

bool SessionRecording::Close(std::string& reason) {
  return CloseOutputFile(file_, reason);
}

void SessionRecording::Output(std::string_view bytes) {
  Event('o', bytes);
}

void SessionRecording::Input(std::string_view bytes) {
  Event('i', bytes);
}

void SessionRecording::Event(char kind, std::string_view bytes) {
  if (bytes.empty() || !file_) return;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  char time[32];
  std::snprintf(time, sizeof time, "%.6f", seconds);
  std::string line = std::string("[") + time + ", \"" + kind + "\", " + JsonString(bytes) + "]\n";
  file_->Write(line);
}

}  // namespace einricht
