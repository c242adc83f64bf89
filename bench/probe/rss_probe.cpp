// rss_probe: runs a program and writes its peak resident memory in KiB to a file (its own
// output stays the program's). A child's peak counts
// the pages of the process it was spawned from, up to its exec; this probe is small, so the
// figure is the program's own (or, when lower, the probe's floor, which `rss_probe true` shows).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: rss_probe FIGURE_FILE PROGRAM [ARGUMENT]...\n", stderr);
    return 64;
  }
  pid_t pid = fork();
  if (pid < 0) return 70;
  if (pid == 0) {
    execv(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0) {
  }
  std::FILE* figure = std::fopen(argv[1], "w");
  if (figure == nullptr) return 73;
  std::fprintf(figure, "%ld\n", usage.ru_maxrss);
  std::fclose(figure);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
