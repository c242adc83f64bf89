// The name view of a directory drive (the DOS engine's, see einricht-dos-view): the DOS names a
// host directory shows and the host name a DOS name reaches, by the setup's own mapping.
#pragma once

#include <sys/types.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/files/host_errors.h"
#include "platform/host/files/listing.h"

namespace einricht {

// When a directory last changed, as its status tells (its change and modification times).
struct DirectoryStamp {
  dev_t device = 0;
  ino_t inode = 0;
  std::int64_t changed = 0;   // nanoseconds
  std::int64_t modified = 0;  // nanoseconds
  bool operator==(const DirectoryStamp&) const = default;
};
// The stamp of the directory open as `directory`; a zero stamp when it cannot be read.
DirectoryStamp StampOf(int directory);

// The names of the directories a view serves as it last read them, each kept while its
// directory's stamp is unchanged, so a name looked up in a crowded directory costs no reading;
// what the view itself makes or removes there is entered as it does it, so a program making
// thousands of files reads their directory once. A change another process makes is seen at
// once where the kernel stamps each change apart (multigrain timestamps, Linux 6.13), else
// from the next clock tick. For one thread.
class DirectoryNames {
 public:
  // The names of the directory open as `directory` (DOS name -> host names in the setup's
  // order), read when the kept ones are not current; null when it cannot be read.
  const std::map<std::string, std::vector<std::string>>* Of(int directory);
  // The same read afresh; null with `error` set when it cannot be read.
  const std::map<std::string, std::vector<std::string>>* Read(int directory,
                                                              HostError* error = nullptr);
  // The view has made (`present`) or removed `host_name` in the directory open as `directory`,
  // whose stamp was `before` just before: the kept names follow, or go when they were not
  // current.
  void Changed(int directory, const DirectoryStamp& before, const std::string& host_name,
               bool present);
  // What is kept of the directory open as `directory` goes: it is read again when next asked.
  void Forget(int directory);

 private:
  struct Kept {
    DirectoryStamp stamp;
    std::map<std::string, std::vector<std::string>> names;
  };
  std::map<std::pair<dev_t, ino_t>, Kept> kept_;
};

// The engine's own name parser (DOSBox 0.74) takes no byte above 7Fh in a path but A0h, BDh,
// E5h, F6h and FFh, so no program could name Ü or é there. The four beside á (╜ σ ÷ and the
// no-break space, the least likely in names) stand in, one to one, for the letters German names
// hold: the resident agent trades them in every path a DOS program gives and back in every name
// DOS hands it, and the view lists and resolves names so traded. Host names really holding a
// traded byte are not shown. Every other name holding a byte the engine refuses, or á, gets a
// spelling of its own from the view (EngineSpellings), which the agent asks for.
struct StandIn {
  char letter;    // upper case
  char stand_in;  // taken by the engine
};
inline constexpr StandIn kStandIns[] = {
    {'\x8E', '\xBD'},  // Ä
    {'\x99', '\xE5'},  // Ö
    {'\x9A', '\xF6'},  // Ü
    {'\xE1', '\xFF'},  // ß
};
// What marks a spelling of the view's: no name the engine meets holds it otherwise (á).
inline constexpr char kSpellingMark = '\xA0';
bool EngineRefuses(char character);
// Whether a byte of a traded name needs a spelling of the view's: refused by the engine, or á.
bool NeedsSpelling(char character);

// What the agent turns a byte of a path into: the stand-in of its upper case when that letter
// has one, else the byte itself. And what it turns a byte of a name DOS hands back into.
char AgentSpelling(char character);
char AgentReading(char character);

// A DOS path (code page 437) traded as the agent trades it: the engine takes it when it holds
// no byte that NeedsSpelling.
std::string EngineSpelling(std::string_view dos_path);

// The name the view lists for the DOS name `dos_name`: spelled with stand-ins; nullopt when it
// holds a traded byte itself.
std::optional<std::string> ListedName(std::string_view dos_name);

// The engine's spelling of each name it cannot take, the same for the whole run of a view (of
// all its drives): the name with each byte that NeedsSpelling as kSpellingMark, or, where that
// is another name's already, with the mark and a number closing its base name. So two names
// that differ only in letters the engine refuses (CAFÉ, CAFÅ) never meet. The agent asks for
// them through the view's question file (kQuestionFile at a drive's root): a question is 'S'
// and a path as a DOS program gives it, traded, answered with each name in it so spelled (a
// name not there yet gets its spelling then); or 'R' and what DOS handed back, answered with
// each spelling in it as the traded name it stands for. Answers end in a NUL. Thread-safe.
class EngineSpellings {
 public:
  EngineSpellings();
  // The engine's spelling of the traded DOS name `traded` (upper case, cut to 8.3): made when it
  // has none yet; the name itself when the engine takes it as it is.
  std::string SpellingOf(const std::string& traded);
  // The traded name `spelled` (one component, as the engine passes it) stands for; `spelled`
  // itself when it is no spelling of the view's.
  std::string NameOf(std::string_view spelled);
  std::string Answer(std::string_view question);

 private:
  bool IsSpelling(std::string_view component);
  std::string SpelledPath(std::string_view path);
  std::string ReadPath(std::string_view path);

  std::mutex mutex_;
  std::map<std::string, std::string> spelling_of_;  // traded name -> spelling
  std::map<std::string, std::string> name_of_;      // spelling -> traded name
};
// The question file's name, a spelling no name gets: eight marks, a dot, three marks.
inline constexpr char kQuestionFile[] = "\xA0\xA0\xA0\xA0\xA0\xA0\xA0\xA0.\xA0\xA0\xA0";

// Each DOS name of the directory open as `directory`, as the view lists it (ListedName, and a
// name the engine cannot take under its spelling), with the host name standing for it (of names
// folding to one DOS name the first, in the setup's order, that is a file or a directory, links
// followed), in DOS name order; read afresh.
HostError ViewDirectory(DirectoryNames& names, EngineSpellings& spellings, int directory,
                        std::vector<HostName>& shown);

// The host name that `engine_name` (one component as the engine passes it: traded, or a
// spelling of the view's) reaches in the directory open as `directory`: the entry the setup
// finds under the name it stands for, else the name the setup gives a new entry of that name.
std::string ViewHostName(DirectoryNames& names, EngineSpellings& spellings, int directory,
                         std::string_view engine_name);

}  // namespace einricht
