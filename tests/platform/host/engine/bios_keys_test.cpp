// Keys as the setup reads them, given to a DOS program as a BIOS without a keyboard driver
// gives them.
#include "platform/host/engine/bios_keys.h"

#include <gtest/gtest.h>

namespace einricht {
namespace {

TEST(BiosKeysTest, EachKeyGetsTheScanCodeOfItsKeyOnTheUsLayout) {
  struct Case {
    std::uint8_t code, scan;  // as the setup reads it
    BiosKey bios;
  };
  const Case cases[] = {
      {'a', 0, {'a', 0x1E}},
      {'A', 0, {'A', 0x1E}},
      {'j', 0, {'j', 0x24}},
      {'1', 0, {'1', 0x02}},
      {'!', 0, {'!', 0x02}},
      {'0', 0, {'0', 0x0B}},
      {' ', 0, {' ', 0x39}},
      {'/', 0, {'/', 0x35}},
      {'?', 0, {'?', 0x35}},
      {'\\', 0, {'\\', 0x2B}},
      {'`', 0, {'`', 0x29}},
      {'"', 0, {'"', 0x28}},
      {13, 0, {13, 0x1C}},
      {27, 0, {27, 0x01}},
      {8, 0, {8, 0x0E}},
      {9, 0, {9, 0x0F}},
      {3, 0, {3, 0x2E}},
      {26, 0, {26, 0x2C}},
      // Extended keys: no character, their scan code.
      {0, 59, {0, 59}},
      {0, 72, {0, 72}},
      {0, 83, {0, 83}},
      // Code page 437 letters have no key of their own.
      {132, 0, {132, 0}},
      {225, 0, {225, 0}},
      {0x7F, 0, {0x7F, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BiosKeyOf(c.code, c.scan), c.bios) << int(c.code) << " " << int(c.scan);
  }
}

}  // namespace
}  // namespace einricht
