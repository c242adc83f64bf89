// make-dos-demo PROGRAMS DIR: makes the DOS variant of the demo world in DIR (A/ and C/) from
// our own DOS programs, assembled into PROGRAMS; an existing world is left as it is.
#include <cstdio>

#include "demo/dos_demo_world.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make-dos-demo PROGRAMS DIR\n");
    return 64;
  }
  std::string error;
  if (!einricht::CreateDosDemoWorld(argv[2], argv[1], error)) {
    std::fprintf(stderr, "make-dos-demo: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
