// The volume label of a diskette mounted on a directory: a directory drive that is the root of
// a mounted FAT file system has its label, read from the device when it can be read, else asked
// of the kernel (FS_IOC_GETFSLABEL, where the FAT driver answers it).
#pragma once

#include <filesystem>
#include <string>

namespace einricht {

// The label, in the form a search answers it, of the FAT file system whose root is mounted on
// `directory` as the mount table `mountinfo` (/proc/self/mountinfo's text) tells; empty when
// the directory is no such root or no label can be had.
std::string MountedFatLabel(const std::filesystem::path& directory, const std::string& mountinfo);
// The same, with the mount table as it is now.
std::string MountedFatLabel(const std::filesystem::path& directory);

}  // namespace einricht
