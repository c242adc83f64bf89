// One DOS program's run over the agent's channel: its frames go to the agent (at once when it
// waits, else on each hello of a machine starting), the engine is watched while it runs, what
// the agent sends is mirrored and passed on, the keys go to the program under the console's
// rule, and the run ends at the program's end, the user's cancel, the key script's end or the
// timeout, which the time the program blocks in a key read does not count.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "platform/dos_child_console.h"
#include "platform/host/engine/channel.h"
#include "platform/host/engine/dos_engine.h"
#include "platform/host/engine/output_files.h"
#include "platform/host/engine/screen_mirror.h"

namespace einricht {

class DosSession : public AgentListener {
 public:
  // `channel`: the pseudo-terminal's master; `run`: the run's number, `taken` the last run the
  // agent took (0: none); `command`: the run command, its run file written; `agent_waits`: the
  // agent is past its hello and waits for it. Without a console the program gets no keys; its
  // output goes to `output` (or, without one, is collected); without a screen nothing is
  // mirrored.
  DosSession(int channel, std::uint32_t run, std::uint32_t taken, std::string command,
             bool agent_waits, DosChildConsole* console, TextScreen* screen,
             std::function<void(std::string_view)> output,
             std::chrono::steady_clock::time_point deadline, OutputFiles* files = nullptr);

  // Watches the engine's keeper `child` (a lasting child): true when it ended by itself
  // (`status` as waitpid gives it), false when the run has its outcome.
  bool Supervise(pid_t child, int& status);
  // The outcome; kNotStarted unless the program's end was reported.
  DosRunResult Result(int engine_status) const;
  // The agent told the run's end (the program's, or its failed start) and waits for the next.
  bool AgentWaits() const { return agent_waits_; }
  const ChannelCounts& Counts() const { return decoder_.Counts(); }

  void Hello(int version) override;
  void Mode(int mode, bool text_80x25) override;
  void Cells(int row, int column, std::span<const Cell> cells) override;
  void Scroll(int rows) override;
  void Cursor(int column, int row, CursorShape shape) override;
  void Output(std::string_view cp437) override;
  void OutputFileEnded(int file, std::size_t length) override;
  void KeyWait(std::uint8_t keys_taken, bool blocked) override;
  void Ended(int errorlevel, int how) override;
  void NotStarted(int dos_code) override;

 private:
  void Send(const std::string& frames);
  void SendRun();
  void SendKey(const ChildKey& key);
  void Typed(const std::vector<ChildKey>& keys);
  bool ReadChannel();  // false when nothing came
  void Pass(std::string_view cp437);
  void DrainFiles();

  int channel_;
  std::uint32_t run_;
  std::uint32_t taken_;
  std::string command_;
  bool agent_waits_;
  DosChildConsole* console_;
  std::function<void(std::string_view)> output_;
  OutputFiles* files_;
  std::optional<ScreenMirror> mirror_;
  std::chrono::steady_clock::time_point deadline_;
  // Since when the program blocks in a key read, which the timeout does not count.
  std::optional<std::chrono::steady_clock::time_point> key_read_since_;
  ChannelDecoder decoder_{*this};
  bool run_sent_ = false;
  // Typed before the run was sent: the agent takes them in once it has the run.
  std::vector<ChildKey> typed_ahead_;
  bool draining_ = false;       // reading what came before the run is sent
  bool hello_waiting_ = false;  // a hello came meanwhile
  int hellos_ = 0;              // after the run was sent
  std::chrono::steady_clock::time_point last_hello_;
  std::uint8_t keys_sent_ = 0;
  bool done_ = false;  // the run has its outcome
  DosRunResult result_;
};

}  // namespace einricht
