// A file the program keeps a record in (the trace, the screen dumps, the session recording):
// every write and the close are checked, so a record that is not complete is known at the end.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace einricht {

class OutputFile {
 public:
  // Creates or empties the file; "-" is standard output, written to but never closed. A
  // failure's reason is the system's text.
  static Result<std::unique_ptr<OutputFile>> Open(const std::string& path);
  ~OutputFile();  // closes, as Close()
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Hands all of `bytes` to the system at once, so what was written survives a crash. After
  // the first failure nothing more is written: the file stays a clean prefix of the record.
  void Write(std::string_view bytes);
  // Closes the file; fails when a write or the close failed.
  Result<> Close();

 private:
  OutputFile(int fd, bool owned) : fd_(fd), owned_(owned) {}

  int fd_;
  bool owned_;
  int failure_ = 0;  // the errno of the first failure
};

// Closes and lets go of an owner's file, if it has one: a success when there was none, else as
// OutputFile::Close.
Result<> CloseOutputFile(std::unique_ptr<OutputFile>& file);

}  // namespace einricht
