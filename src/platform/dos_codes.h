// The DOS result codes the platform answers and the program compares; 0 is success.
#pragma once

namespace einricht {

enum DosCode : int {
  kInvalidFunction = 1,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,  // also a directory that is not empty, a read-only file written or deleted
  kBadHandle = 6,
  kNotEnoughMemory = 8,
  kBadFormat = 11,  // a program file no loader can run
  kInvalidDrive = 15,
  kCurrentDirectory = 16,  // the current directory cannot be removed
  kInvalidAccessCode = 12,
  kNotSameDevice = 17,
  kNoMoreFiles = 18,
  kShortRead = 100,     // the file layer's: fewer bytes read than asked
  kShortWrite = 101,    // the file layer's: fewer bytes stored than asked (a full disk)
  kFileTooLarge = 107,  // 2 GiB or more, which the 32-bit size cannot hold
  kWriteProtected = 150,
  kDriveNotReady = 152,
  kWriteFault = 160,
  kReadFault = 161,
  kHardwareFault = 162,  // any other I/O error
};

// RunProgram's answer for a program stopped by the child timeout; no DOS code has this number.
constexpr int kRunTimedOut = 0x100;
// RunProgram's answer when the user cancelled (Ctrl-C) while the program ran; it was stopped.
constexpr int kRunCancelled = 0x101;

}  // namespace einricht
