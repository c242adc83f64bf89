// copy_driver: one CopyOneFile in a process of its own, drive C: a host directory, so that the
// copy rows compare whole processes with dd's and cp's (each pays its exec and start).
#include <cstdio>
#include <string>

#include "in_process_world.h"
#include "services/file_copy.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: copy_driver DIRECTORY SOURCE TARGET  (names in DIRECTORY, the C:\\ root)\n",
               stderr);
    return 64;
  }
  einricht::bench::InProcessWorld world({{'A', argv[1]}, {'C', argv[1]}}, "C:\\");
  std::string error;
  const std::string source = std::string("C:\\") + argv[2];
  const std::string target = std::string("C:\\") + argv[3];
  if (world.Run([&] { einricht::CopyOneFile(source, target); }, error)) return 0;
  std::fprintf(stderr, "copy_driver: %s\n", error.c_str());
  return 1;
}
