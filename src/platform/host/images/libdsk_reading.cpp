// Reading an archived image through libdsk: its driver, the diskette's geometry (from the boot
// sector's parameters, or for a DOS 1 diskette from the media byte), every sector in order.
#include "platform/host/images/libdsk_reading.h"

#include <stddef.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libdsk.h>
}

#include "platform/host/files/descriptors.h"
#include "platform/host/images/image_file.h"

namespace einricht {
namespace {

bool Say(int report, const std::string& line) {
  const std::string text = line + "\n";
  return WriteWhole(report, text);
}

void Quiet(const char*) {}
void QuietEnd() {}

// The geometry of a DOS 1 diskette, whose boot sector has no parameters for libdsk to take it
// from: its media byte, the first of its FAT in the second sector.
bool Dos1Geometry(DSK_PDRIVER drive, DSK_GEOMETRY& geometry) {
  std::vector<unsigned char> sector(geometry.dg_secsize);
  if (geometry.dg_secsize != 512 || dsk_lread(drive, &geometry, sector.data(), 1) != DSK_ERR_OK)
    return false;
  if (sector[1] != 0xFF || sector[2] != 0xFF) return false;
  struct Medium {
    unsigned char media;
    unsigned heads, sectors;
  };
  const Medium media[] = {{0xFE, 1, 8}, {0xFC, 1, 9}, {0xFF, 2, 8}, {0xFD, 2, 9}};
  for (const Medium& medium : media) {
    if (sector[0] != medium.media) continue;
    geometry.dg_cylinders = 40;
    geometry.dg_heads = medium.heads;
    geometry.dg_sectors = medium.sectors;
    geometry.dg_secbase = 1;
    geometry.dg_sidedness = SIDES_ALT;
    return true;
  }
  return false;
}

bool HasBootParameters(DSK_PDRIVER drive, const DSK_GEOMETRY& geometry) {
  std::vector<unsigned char> sector(geometry.dg_secsize);
  if (dsk_lread(drive, &geometry, sector.data(), 0) != DSK_ERR_OK) return false;
  DSK_GEOMETRY parsed = geometry;
  return dg_dosgeom(&parsed, sector.data()) == DSK_ERR_OK;
}

}  // namespace

bool LibdskBuilt() {
  return true;
}

int ReadThroughLibdsk(const char* path, const char* type, int output, int report) {
  dsk_reportfunc_set(Quiet, QuietEnd);
  DSK_PDRIVER drive = nullptr;
  dsk_err_t error = dsk_open(&drive, path, type, nullptr);
  if (error != DSK_ERR_OK) {
    Say(report, std::string("error ") + dsk_strerror(error));
    return kLibdskRefused;
  }
  Say(report, std::string("driver ") + dsk_drvname(drive));
  DSK_GEOMETRY geometry = {};
  error = dsk_getgeom(drive, &geometry);
  // Without a geometry of its own, one to read the first sectors by.
  if (error != DSK_ERR_OK) dg_stdformat(&geometry, FMT_360K, nullptr, nullptr);
  const bool dos1 = !HasBootParameters(drive, geometry) && Dos1Geometry(drive, geometry);
  if (error != DSK_ERR_OK && !dos1) {
    Say(report, std::string("error ") + dsk_strerror(error));
    dsk_close(&drive);
    return kLibdskRefused;
  }
  const std::uint64_t sectors =
      std::uint64_t{geometry.dg_cylinders} * geometry.dg_heads * geometry.dg_sectors;
  const std::size_t size = geometry.dg_secsize;
  if (size < 128 || size > 8192 || sectors == 0 ||
      sectors * size > static_cast<std::uint64_t>(kLargestImage)) {
    Say(report, "error a diskette of " + std::to_string(geometry.dg_cylinders) + " cylinders, " +
                    std::to_string(geometry.dg_heads) + " heads and " +
                    std::to_string(geometry.dg_sectors) + " sectors of " + std::to_string(size) +
                    " bytes");
    dsk_close(&drive);
    return kLibdskRefused;
  }
  Say(report, "sectors " + std::to_string(size) + " " + std::to_string(sectors));
  std::vector<char> sector(size);
  for (std::uint64_t n = 0; n < sectors; ++n) {
    if (dsk_lread(drive, &geometry, sector.data(), static_cast<dsk_lsect_t>(n)) != DSK_ERR_OK) {
      sector.assign(size, '\0');
      Say(report, "unreadable " + std::to_string(n));
    }
    if (!WriteWhole(output, std::string_view(sector.data(), size))) {
      Say(report, "error the raw image could not be written");
      dsk_close(&drive);
      return kLibdskRefused;
    }
  }
  dsk_close(&drive);
  Say(report, "end");
  return 0;
}

}  // namespace einricht
