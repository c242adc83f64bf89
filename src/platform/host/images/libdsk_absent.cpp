// A build without libdsk reads no archived image.
#include "platform/host/images/libdsk_reading.h"

namespace einricht {

bool LibdskBuilt() {
  return false;
}

int ReadThroughLibdsk(const char*, const char*, int, int) {
  return kLibdskMissing;
}

}  // namespace einricht
