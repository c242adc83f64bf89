// What the DOS services learn of the drives' directories during one operation: each drive's root
// and each directory resolved, held open, and the names each directory holds, read once and kept
// with the program's own creations. It is all forgotten at the next point where the world may
// change (outside_changes.h) and whenever the DOS services say so: at their own deletes, made and
// removed directories and child runs.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/files/dos_path.h"
#include "platform/host/files/descriptors.h"
#include "platform/host/files/listing.h"

namespace einricht {

using HostNames = std::vector<HostName>;

// One directory as an operation knows it. Searches and open files hold it too, so that they act
// on the directory they found, whatever has been forgotten since.
struct KnownDirectory {
  KnownDirectory(char drive_letter, DosDirectory dos_names, ResolvedDirectory resolved)
      : drive(drive_letter), names(std::move(dos_names)), directory(std::move(resolved)) {}

  char drive;
  DosDirectory names;           // from the root
  ResolvedDirectory directory;  // open
  bool swept = false;           // cleared of the temporary files of earlier runs

  // Its names as read, sorted as ReadHostNames sorts; valid in the operation `read_in` only.
  std::shared_ptr<const HostNames> listed;
  std::multimap<std::string, std::string> added;  // created since: DOS name to host name
  std::vector<std::string> temporaries;           // host names of temporary files, as read
  std::uint64_t read_in = 0;
};

using KnownPlace = std::shared_ptr<KnownDirectory>;

class KnownDirectories {
 public:
  // The drive's root as this operation opened it; null when it has not.
  std::shared_ptr<const DriveRoot> Root(char drive);
  void RememberRoot(char drive, std::shared_ptr<const DriveRoot> root);
  // The directory `names` of `drive`, when this operation resolved it.
  KnownPlace Find(char drive, const DosDirectory& names);
  void Remember(const KnownPlace& place);
  // Ends the operation: everything learnt so far is forgotten.
  void Forget();

  // Whether this operation has read the names of `place`.
  bool HasNames(const KnownDirectory& place);
  // Every name of `place`, with the program's creations (the list a search walks); reads the
  // directory if this operation has not. 0 or a DOS result code.
  int Names(KnownDirectory& place, std::shared_ptr<const HostNames>& names);
  // The host names folding to `dos_name` in `place`, in byte order; reads the directory if this
  // operation has not. 0 or a DOS result code.
  int NamesFolding(KnownDirectory& place, const std::string& dos_name, HostNames& found);
  // The program made `name` in `place`.
  void Add(KnownDirectory& place, const HostName& name);

 private:
  void ForgetIfStale();
  int Read(KnownDirectory& place);

  // Far below the descriptors a process may have (often 1024, at least 64 here), whatever the
  // number of users.
  static constexpr std::size_t kMostPlacesHeld = 32;

  std::uint64_t operation_ = 1;  // counts the operations; an index belongs to one
  std::uint64_t change_points_ = 0;
  std::map<char, std::shared_ptr<const DriveRoot>> roots_;
  std::map<std::pair<char, DosDirectory>, KnownPlace> places_;
};

}  // namespace einricht
