// A host directory as DOS sees it: the entries whose names are valid 8.3 names, in upper case
// and in order, with their DOS attributes; nothing that leads outside the drive.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace einricht {

// The extended attribute that keeps a host file's hidden, system and archive bits ("0x22").
inline constexpr const char* kDosAttributeName = "user.DOSATTRIB";

struct HostEntry {
  std::string dos_name;   // upper case, code page 437
  std::string host_name;  // the name on the host, UTF-8
  bool is_directory = false;
  bool read_only = false;          // the owner write bit is clear (files only)
  bool is_link = false;            // a symbolic link (leading inside the drive)
  bool link_to_directory = false;  // seen as a file, so deleting it removes only the link
  std::uint8_t attribute = 0;      // only when asked for
  std::int32_t size = 0;
};

// A host name DOS sees, before anything else is known of its entry.
struct HostName {
  std::string dos_name;   // upper case, code page 437
  std::string host_name;  // UTF-8
};

// The names of `directory` that are valid 8.3 names, in byte order of their DOS names and, among
// those folding to one DOS name, of their host names. Reads the directory only (no entry is
// examined). Answers 0 or a DOS result code.
int ReadHostNames(const std::filesystem::path& directory, std::vector<HostName>& names);

// Examines one name of ReadHostNames: false when DOS does not see its entry (gone, a link
// leading outside `root` or nowhere, neither a file nor a directory).
bool DescribeHostEntry(const std::filesystem::path& directory, const std::filesystem::path& root,
                       const HostName& name, bool with_attributes, HostEntry& entry);

// The entries of `directory`, which lies inside the drive whose canonical root is `root`, in
// byte order of their DOS names; of host names folding to one DOS name only the first (in byte
// order of the host names) is seen. A symbolic link whose target lies outside `root`, or that
// leads nowhere, is absent, and so is anything neither a file nor a directory.
// `with_attributes` also reads user.DOSATTRIB; `only`, when given, keeps the entries of that
// DOS name alone (a lookup, cheap in a large directory). Answers 0 or a DOS result code.
int ListHostDirectory(const std::filesystem::path& directory, const std::filesystem::path& root,
                      bool with_attributes, std::vector<HostEntry>& entries,
                      const std::string* only = nullptr);

// True when `path` is `root` or lies below it (both canonical).
bool LiesInside(const std::filesystem::path& path, const std::filesystem::path& root);

// The hidden, system and archive bits of kDosAttributeName; nullopt when the file has no such
// attribute in that form.
std::optional<std::uint8_t> DosAttributeBits(const std::filesystem::path& path);

}  // namespace einricht
