// A host directory as DOS sees it: the entries whose names are valid 8.3 names, in upper case
// and in order, with their DOS attributes; nothing that leads outside the drive.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/files/descriptors.h"
#include "platform/host/files/host_errors.h"

namespace einricht {

// The extended attribute that keeps a host file's hidden, system and archive bits ("0x22").
inline constexpr const char* kDosAttributeName = "user.DOSATTRIB";

struct HostEntry {
  std::string dos_name;        // upper case, code page 437
  std::string host_name;       // the name on the host, UTF-8
  bool is_directory = false;   // also a link to a directory of the drive
  bool read_only = false;      // the owner write bit is clear (files only)
  bool is_link = false;        // a symbolic link (leading inside the drive)
  std::uint8_t attribute = 0;  // only when asked for
  std::int32_t size = 0;
};

// A host name DOS sees, before anything else is known of its entry.
struct HostName {
  std::string dos_name;   // upper case, code page 437
  std::string host_name;  // UTF-8
};

// The names of the directory open as `directory` that are valid 8.3 names, in byte order of
// their DOS names and, among those folding to one DOS name, of their host names. Reads the
// directory only (no entry is examined). `temporaries`, when given, gets the names of the form
// of this program's temporary files. Answers 0 or a DOS result code.
int ReadHostNames(int directory, std::vector<HostName>& names,
                  std::vector<std::string>* temporaries = nullptr);
// The same, answering the host error of a reading that failed.
HostError ReadHostNamesOrError(int directory, std::vector<HostName>& names,
                               std::vector<std::string>* temporaries = nullptr);

// Every host name of the directory open as `directory`, as they come.
HostError ReadAllHostNames(int directory, std::vector<std::string>& names);

// Examines one name of ReadHostNames: false when DOS does not see its entry (gone, a link
// leading outside the drive or nowhere, neither a file nor a directory).
bool DescribeHostEntry(const ResolvedDirectory& directory, const HostName& name,
                       bool with_attributes, HostEntry& entry);

// The entries of `directory` in byte order of their DOS names; of host names folding to one DOS
// name only the first (in byte order of the host names) whose entry DOS sees stands for them
// all. A symbolic link whose target lies outside the drive, or that leads nowhere, is absent, and
// so is anything neither a file nor a directory. `with_attributes` also reads user.DOSATTRIB.
// Answers 0 or a DOS result code.
int ListHostDirectory(const ResolvedDirectory& directory, bool with_attributes,
                      std::vector<HostEntry>& entries);

// True when `path` is `root` or lies below it (both canonical).
bool LiesInside(const std::filesystem::path& path, const std::filesystem::path& root);

// The hidden, system and archive bits of a kDosAttributeName value; nullopt when it is not of
// that form.
std::optional<std::uint8_t> ParseDosAttribute(const char* value, long length);

}  // namespace einricht
