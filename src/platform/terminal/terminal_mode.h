// The terminal's modes, kept raw while the console runs and put back as they were found on every
// way out: the console's end, and through the ending registry the process's exit, a terminating
// or fatal signal; and around a stop.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace einricht {

// One at a time: the signal handlers reach it through process-wide state.
class TerminalMode {
 public:
  TerminalMode() = default;
  ~TerminalMode();  // as Leave()
  TerminalMode(const TerminalMode&) = delete;
  TerminalMode& operator=(const TerminalMode&) = delete;

  // Saves the modes of the terminal on `input_fd`, makes input raw (no echo, no signals from
  // Ctrl-C or Ctrl-Z, no flow control, bytes as typed), registers their restoring with the
  // ending registry and handles a resize and a stop. One of `farewells` is written to the
  // terminal on every way out, before its modes are put back (attributes off, the cursor below
  // the screen and visible): the first until ChooseFarewell. False when the modes cannot be read
  // or set, or another TerminalMode is active.
  bool Enter(int input_fd, int output_fd, const std::vector<std::string>& farewells);
  // From any thread: which farewell is written. A handler that writes one meanwhile writes
  // either, whole.
  void ChooseFarewell(std::size_t which);
  std::string_view ChosenFarewell() const;
  // Hands the terminal to a child: modes as found; Ctrl-C and Ctrl-\ are then the child's.
  void Suspend();
  void Resume();
  // xterm's modifyOtherKeys: keys with modifiers that the terminal would send as plain characters
  // (Alt and a letter as the letter with its eighth bit) come as sequences that name them, for
  // DOS programs. Turned off (to the terminal's own setting) by ModifyOtherKeys(false), by
  // Suspend, around a stop and on every way out. Writes to the terminal and answers what it
  // wrote; the caller orders it with its other writes.
  std::string_view ModifyOtherKeys(bool on);
  // Writes the farewell and puts the modes back; removes its handlers.
  void Leave();

  // Becomes readable when the terminal changed size or the process continued after a stop;
  // TakeRedraw() drains it and answers whether anything happened.
  int WakeFd() const;
  bool TakeRedraw();

 private:
  bool entered_ = false;
};

}  // namespace einricht
