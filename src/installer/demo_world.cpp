// The demo world of --demo, first form: the two drive directories, so --demo starts at once.
#include "installer/demo_world.h"

#include <system_error>

namespace einricht {

bool CreateDemoWorld(const std::filesystem::path& dir, std::string& error) {
  for (const char* drive : {"A", "C"}) {
    std::error_code code;
    std::filesystem::create_directories(dir / drive, code);
    if (code) {
      error = "cannot create " + (dir / drive).string() + ": " + code.message();
      return false;
    }
  }
  return true;
}

}  // namespace einricht
