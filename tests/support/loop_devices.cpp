// Loop devices through losetup.
#include "support/loop_devices.h"

#include <unistd.h>

#include "support/tmux_pane.h"

namespace einricht::testing {
namespace {

// losetup ends the name with a newline, which would otherwise become part of the device path.
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

std::string MissingLoopDevices() {
  if (::geteuid() != 0) return "loop devices need root";
  if (::access("/dev/loop-control", W_OK) != 0) return "no /dev/loop-control here";
  // Without an image, -f just names a free device and attaches nothing.
  const ToolResult free = RunTool({"losetup", "-f"});
  if (free.status != 0) return "losetup finds no free loop device: " + free.output;
  return {};
}

LoopDevice::LoopDevice(const std::filesystem::path& image) {
  const ToolResult attached = RunTool({"losetup", "-f", "--show", "-r", image.string()});
  // The path stays empty and attached_ false, so the destructor has nothing to detach.
  if (attached.status != 0) return;
  path_ = Trimmed(attached.output);
  attached_ = true;
}

LoopDevice::~LoopDevice() {
  if (attached_) Detach();
}

bool LoopDevice::Detach() {
  // If losetup fails, attached_ stays true and the destructor tries once more.
  attached_ = !(RunTool({"losetup", "-d", path_.string()}).status == 0);
  return !attached_;
}

bool LoopDevice::Attach(const std::filesystem::path& image) {
  // Names the device instead of asking for a free one; it must have been detached before.
  attached_ = RunTool({"losetup", "-r", path_.string(), image.string()}).status == 0;
  return attached_;
}

std::string FreeLoopDevice() {
  return Trimmed(RunTool({"losetup", "-f"}).output);
}

}  // namespace einricht::testing
