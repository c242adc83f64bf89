// The count of points at which the world outside may have changed.
#include "platform/outside_changes.h"

namespace einricht {
namespace {

std::uint64_t change_points = 0;

}  // namespace

void MarkOutsideChangePoint() {
  ++change_points;
}

std::uint64_t OutsideChangePoints() {
  return change_points;
}

}  // namespace einricht
