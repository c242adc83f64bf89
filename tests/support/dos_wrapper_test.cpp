// The fault-injecting Dos.
#include "support/dos_wrapper.h"

#include <gtest/gtest.h>

#include "platform/host/host_dos_fixture.h"

namespace einricht::testing {
namespace {

TEST_F(HostDosTest, FaultInjectionFailsTheChosenOperationOnly) {
  Write("C/IN.DAT", "data");
  MakeDos();
  // Stops at the first nonzero code and returns it, so the result shows which code was injected.
  // The closes are reached when the four calls before them succeed.
  auto copy = [](Dos& dos) {
    FileHandle in = -1;
    FileHandle out = -1;
    char buffer[4];
    if (int code = dos.OpenFile("C:\\IN.DAT", 0, in)) return code;
    if (int code = dos.CreateFile("C:\\OUT.DAT", out)) return code;
    if (int code = dos.ReadFile(in, buffer, 4)) return code;
    if (int code = dos.WriteFile(out, buffer, 4)) return code;
    dos.CloseFile(in);
    return dos.CloseFile(out);
  };

  // Operation number 0 matches no call, so this run passes everything through and shows the
  // numbering: OpenFile is 1, WriteFile 4.
  FaultInjectingDos counting(dos(), 0, 0);
  ASSERT_EQ(copy(counting), 0);
  EXPECT_EQ(counting.Count(), 6);
  EXPECT_EQ(counting.Operations(),
            (std::vector<std::string>{"OpenFile", "CreateFile", "ReadFile", "WriteFile",
                                      "CloseFile", "CloseFile"}));
  EXPECT_EQ(counting.FailedOperation(), "");
  EXPECT_EQ(Read("C/OUT.DAT"), "data");

  FaultInjectingDos failing(dos(), 4, 101);
  EXPECT_EQ(copy(failing), 101);
  EXPECT_EQ(failing.FailedOperation(), "WriteFile");
  EXPECT_EQ(Read("C/OUT.DAT"), "");  // created again, the write never happened

  // The callback picks the code from the operation's name, in place of the constructor's 0. A
  // count of 1 proves the copy stopped at the open.
  FaultInjectingDos chosen(dos(), 1, 0);
  chosen.ChooseCode([](const std::string& operation) { return operation == "OpenFile" ? 2 : 0; });
  EXPECT_EQ(copy(chosen), 2);
  EXPECT_EQ(chosen.FailedOperation(), "OpenFile");
  EXPECT_EQ(chosen.Count(), 1);
}

}  // namespace
}  // namespace einricht::testing
