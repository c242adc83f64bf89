// The terminal's modes, kept raw while the console runs and put back as they were found on every
// way out: the console's end, the process's exit, a terminating or fatal signal, a stop.
#pragma once

#include <string_view>

namespace einricht {

// One at a time: the signal handlers reach it through process-wide state.
class TerminalMode {
 public:
  TerminalMode() = default;
  ~TerminalMode();  // as Leave()
  TerminalMode(const TerminalMode&) = delete;
  TerminalMode& operator=(const TerminalMode&) = delete;

  // Saves the modes of the terminal on `input_fd`, makes input raw (no echo, no signals from
  // Ctrl-C or Ctrl-Z, no flow control, bytes as typed) and installs the handlers. False when
  // the modes cannot be read or set, or another TerminalMode is active.
  bool Enter(int input_fd, int output_fd);
  // The bytes written to the terminal on every way out, before its modes are put back (at most
  // 255 bytes): attributes off, cursor below the screen and visible.
  void SetFarewell(std::string_view bytes);
  // Hands the terminal to a child: modes as found; Ctrl-C and Ctrl-\ are then the child's.
  void Suspend();
  void Resume();
  // Writes the farewell and puts the modes back; removes the handlers.
  void Leave();

  // Becomes readable when the terminal changed size or the process continued after a stop;
  // TakeRedraw() drains it and answers whether anything happened.
  int WakeFd() const;
  bool TakeRedraw();

 private:
  bool entered_ = false;
};

// Writes the farewell and puts back the modes of the active TerminalMode, if one is active;
// async-signal-safe, for the last-resort handler of a program that cannot unwind.
void RestoreTerminalNow();

}  // namespace einricht
