// Starts a program as a child process for a test and waits for it.
#include "support/child_run.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

namespace einricht::testing {

// Forks a child, rewires its session, directory, streams and environment, and execs the program
// there, while the parent blocks until it ends and turns the wait status into one number. Changes
// made after the fork stay in the child.
void LeaveTheTerminal() {
  ::setsid();  // fails only for a group leader, which a child just forked is not
  const int nothing = ::open("/dev/null", O_RDONLY);
  // When descriptor 0 was closed, open returns 0 itself; closing it then would undo the
  // redirection.
  if (nothing > 0) {
    ::dup2(nothing, STDIN_FILENO);
    ::close(nothing);
  }
}

int RunChild(const ChildRun& run) {
  const std::string program = run.program.string();
  std::vector<std::string> arguments = run.arguments;
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  const pid_t child = ::fork();
  if (child == 0) {
    LeaveTheTerminal();
    // Entering the directory comes first, so relative stream and program paths resolve against it.
    if (!run.directory.empty() && ::chdir(run.directory.c_str()) != 0) ::_exit(126);
    ::dup2(::open(run.input.c_str(), O_RDONLY), 0);
    const int output = ::open(run.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(output, 1);
    // Duplicating the one descriptor shares its file offset, so neither stream overwrites the
    // other.
    if (run.error == run.output) {
      ::dup2(output, 2);
    } else if (!run.error.empty()) {
      ::dup2(::open(run.error.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    }
    if (run.drives) {
      ::setenv("TALVEK_DRIVES", run.drives->c_str(), 1);
    } else {
      ::unsetenv("TALVEK_DRIVES");
    }
    if (run.setup) run.setup();
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace einricht::testing
