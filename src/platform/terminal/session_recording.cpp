#include "platform/terminal/session_recording.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace einricht {
namespace {

// The length of the UTF-8 character at the start of `bytes`, 0 when there is none.
std::size_t Utf8Length(std::string_view bytes) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  unsigned char first = byte(0);
  std::size_t length = first < 0x80                     ? 1
                       : first >= 0xC2 && first <= 0xDF ? 2
                       : first >= 0xE0 && first <= 0xEF ? 3
                       : first >= 0xF0 && first <= 0xF4 ? 4
                                                        : 0;
  if (length == 0 || length > bytes.size()) return 0;
  for (std::size_t i = 1; i < length; ++i)
    if ((byte(i) & 0xC0) != 0x80) return 0;
  // Overlong forms, surrogates and code points above U+10FFFF are no characters.
  if (length == 3 && first == 0xE0 && byte(1) < 0xA0) return 0;
  if (length == 3 && first == 0xED && byte(1) >= 0xA0) return 0;
  if (length == 4 && first == 0xF0 && byte(1) < 0x90) return 0;
  if (length == 4 && first == 0xF4 && byte(1) >= 0x90) return 0;
  return length;
}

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
    std::size_t length = Utf8Length(bytes);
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
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) {
    error = "cannot write the recording " + path + ": " + std::strerror(errno);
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
  std::fputs(header.c_str(), file);
  std::fflush(file);
  return std::unique_ptr<SessionRecording>(new SessionRecording(file));
}

SessionRecording::SessionRecording(std::FILE* file)
    : file_(file), start_(std::chrono::steady_clock::now()) {}

SessionRecording::~SessionRecording() {
  std::fclose(file_);
}

void SessionRecording::Output(std::string_view bytes) {
  Event('o', bytes);
}

void SessionRecording::Input(std::string_view bytes) {
  Event('i', bytes);
}

void SessionRecording::Event(char kind, std::string_view bytes) {
  if (bytes.empty()) return;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  char time[32];
  std::snprintf(time, sizeof time, "%.6f", seconds);
  std::string line = std::string("[") + time + ", \"" + kind + "\", " + JsonString(bytes) + "]\n";
  std::fputs(line.c_str(), file_);
  std::fflush(file_);
}

}  // namespace einricht
