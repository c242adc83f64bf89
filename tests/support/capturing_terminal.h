// A child terminal for tests that keeps what a child program's output showed on it.
#pragma once

#include <string>
#include <string_view>

#include "platform/console.h"

namespace einricht::testing {

class CapturingTerminal : public ChildTerminal {
 public:
  void ReleaseTerminal() override {}
  void ReclaimTerminal() override {}
  void RelayChildOutput(std::string_view) override {}
  void ShowChildOutput(std::string_view text) override { shown += text; }
  std::string shown;
};

}  // namespace einricht::testing
