// The drive table and its TALVEK_DRIVES form.
#include "platform/host/files/drive_table.h"

#include <cctype>
#include <system_error>
#include <vector>

#include "platform/text/dos_name_rules.h"

namespace einricht {
namespace {

// Keeps two maps under the same upper-case letters, one of absolute host paths and one of the kind
// each path had when it was mapped. Text from the environment is split, resolved and only then
// handed to the mapping step, and the table can be written back in the same form. Paths are
// normalized as text, so ".." is removed without following links.
std::optional<std::filesystem::path> Absolute(const std::filesystem::path& directory) {
  std::error_code error;
  std::filesystem::path path = std::filesystem::absolute(directory, error);
  if (error) return std::nullopt;
  path = path.lexically_normal();
  // "/x/y/" and "/x/y" are one directory.
  if (!path.has_filename() && path != path.root_path()) path = path.parent_path();
  return path;
}

}  // namespace

bool DriveTable::Map(char letter, const std::filesystem::path& directory) {
  if (!std::isalpha(static_cast<unsigned char>(letter))) return false;
  std::optional<std::filesystem::path> absolute = Absolute(directory);
  if (!absolute) return false;
  const char upper = AsciiUpper(letter);
  drives_[upper] = *absolute;
  std::error_code error;
  // Whatever is there and no directory is meant as an image (a FIFO, a device: refused as one).
  const std::filesystem::file_status status = std::filesystem::status(*absolute, error);
  // A path that does not exist counts as a directory, which is how MissingDirectoryDrives can
  // report it later.
  kinds_[upper] = std::filesystem::is_block_file(status) ? DriveKind::kDevice
                  : std::filesystem::exists(status) && !std::filesystem::is_directory(status)
                      ? DriveKind::kImage
                      : DriveKind::kDirectory;
  return true;
}

bool DriveTable::ParseEnvironment(std::string_view text, std::string* unresolved) {
  std::vector<std::pair<char, std::string_view>> entries;
  while (!text.empty()) {
    std::size_t end = text.find(';');
    std::string_view entry = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (entry.empty()) continue;
    // At least one character must follow the "=", so "A=" is refused. Only the second character is
    // tested, so "A=/x=y" names the directory "/x=y".
    if (entry.size() < 3 || entry[1] != '=' ||
        !std::isalpha(static_cast<unsigned char>(entry[0]))) {
      return false;
    }
    entries.emplace_back(entry[0], entry.substr(2));
  }
  // Every entry is resolved before the first is mapped, so a failure in the last one still leaves
  // the table as it was.
  std::vector<std::pair<char, std::filesystem::path>> resolved;
  for (auto [letter, directory] : entries) {
    std::optional<std::filesystem::path> absolute = Absolute(std::filesystem::path(directory));
    if (!absolute) {
      if (unresolved) *unresolved = std::string(1, letter) + "=" + std::string(directory);
      return false;
    }
    resolved.emplace_back(letter, *absolute);
  }
  // Entries are mapped in the order of the text: with "A=/x;a=/y" both go to letter A and "/y"
  // stays.
  for (const auto& [letter, directory] : resolved) Map(letter, directory);
  return true;
}

std::optional<std::filesystem::path> DriveTable::DirectoryOf(char letter) const {
  auto it = drives_.find(AsciiUpper(letter));
  if (it == drives_.end()) return std::nullopt;
  return it->second;
}

bool DriveTable::IsMapped(char letter) const {
  return DirectoryOf(letter).has_value();
}

DriveKind DriveTable::KindOf(char letter) const {
  auto it = kinds_.find(AsciiUpper(letter));
  // An unmapped letter also answers kDirectory, so this cannot tell whether a drive exists;
  // IsMapped does.
  return it == kinds_.end() ? DriveKind::kDirectory : it->second;
}

char DriveTable::LowestMapped() const {
  return drives_.empty() ? 0 : drives_.begin()->first;
}

std::string DriveTable::ToEnvironment() const {
  std::string text;
  for (const auto& [letter, directory] : drives_) {
    if (!text.empty()) text += ';';
    text += letter;
    text += '=';
    text += directory.string();
  }
  return text;
}

std::vector<char> MissingDirectoryDrives(const DriveTable& drives) {
  std::vector<char> missing;
  for (const auto& [letter, directory] : drives.Entries()) {
    std::error_code error;
    // The kind dates from the mapping but the directory is looked up now, so one removed or
    // replaced by a file since then is reported. A failed lookup counts as missing too.
    if (drives.KindOf(letter) == DriveKind::kDirectory &&
        !std::filesystem::is_directory(directory, error))
      missing.push_back(letter);
  }
  return missing;
}

}  // namespace einricht
