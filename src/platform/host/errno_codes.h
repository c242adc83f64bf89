// The one place where host errors (errno) become the DOS result codes the program knows.
#pragma once

namespace einricht {

// errno to the DOS result code; 0 stays 0. A full disk is the file layer's 101; errors without
// a DOS counterpart are 162. Reads and writes turn EIO into 161 and 160 themselves.
int DosCodeFromErrno(int error_number);

}  // namespace einricht
