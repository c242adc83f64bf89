// Directory search over host directories: names, wildcards, attribute masks, confinement.
#include <sys/stat.h>
#include <unistd.h>

#include "platform/text/cp437.h"
#include "platform/dos.h"
#include "platform/host/host_dos_fixture.h"
#include "platform/outside_changes.h"

namespace einricht::testing {
namespace {

using Names = std::vector<std::string>;

// Listed names are the host names folded to upper case, so a.txt and A.TXT come out as a single
// A.TXT. Host names that don't fit eight plus three characters are left out and not shortened:
// longfilename.txt, two.dots.txt, .profile and the name with a space get no entry.
TEST_F(HostDosTest, SearchSeesOnlyEightThreeNamesInUpperCaseOrder) {
  for (const char* name : {"b.txt", "A.TXT", "a.txt", "Readme", "longfilename.txt", "x.scr", "y.sc",
                           "with space.txt", ".profile", "two.dots.txt", "Übung.txt"}) {
    Write(std::string("C/") + name, name);
  }
  MakeDos();
  struct Case {
    std::string pattern;
    Names names;
  };
  // A star without a dot matches names that have no extension, hence README alone. A question mark
  // may also stand for no character at the end of a part: *.SC? takes Y.SC as well as X.SCR, and
  // a?.txt takes A.TXT, while *.SC does not take X.SCR. LONGFILE.TXT finds nothing because the
  // long host name has no cut alias. The pattern without a drive is searched in the current
  // directory, here the root of C.
  const Case cases[] = {
      {"C:\\*.*", {"A.TXT", "B.TXT", "README", "X.SCR", "Y.SC", Text("ÜBUNG.TXT")}},
      {"C:\\*", {"README"}},
      {"C:\\*.SC", {"Y.SC"}},
      {"C:\\*.SC?", {"X.SCR", "Y.SC"}},
      {"C:\\?.TXT", {"A.TXT", "B.TXT"}},
      {"C:\\a?.txt", {"A.TXT"}},
      {"c:\\readme", {"README"}},
      {"C:\\LONGFILE.TXT", {}},
      {"*.TXT", {"A.TXT", "B.TXT", Text("ÜBUNG.TXT")}},
      {Text("C:\\übung.*"), {Text("ÜBUNG.TXT")}},
  };
  for (const Case& c : cases) EXPECT_EQ(NamesOf(c.pattern, 0), c.names) << c.pattern;
}

TEST_F(HostDosTest, OfTwoHostNamesFoldingToOneTheFirstIsSeen) {
  Write("C/a.txt", "lower");
  Write("C/A.TXT", "upper");
  MakeDos();
  EXPECT_EQ(NamesOf("C:\\*.*", 0), Names{"A.TXT"});
  EXPECT_EQ(ReadThroughDos("C:\\a.txt"), "upper");
  // The delete takes away the one host file that was seen. The DOS name then passes to the next
  // host name folding to it, so a.txt becomes readable as A.TXT.
  ASSERT_EQ(dos().DeleteFile("C:\\a.txt"), 0);
  EXPECT_EQ(Read("C/a.txt"), "lower");
  EXPECT_EQ(ReadThroughDos("C:\\A.TXT"), "lower");
}

// SECRET.DAT sorts before secret.dat but leads out of the drive. Visibility has to be decided
// before the winner is picked, or the link would hide the readable file behind it.
TEST_F(HostDosTest, AnUnseenHostNameLeavesItsDosNameToTheNext) {
  Write("outside/SECRET.DAT", "secret");
  std::filesystem::create_symlink(Host("outside/SECRET.DAT"), Host("C/SECRET.DAT"));
  Write("C/secret.dat", "inside");
  MakeDos();
  EXPECT_EQ(NamesOf("C:\\*.*", 0), Names{"SECRET.DAT"});
  EXPECT_EQ(ReadThroughDos("C:\\SECRET.DAT"), "inside");
}

// A name spelled on the host as DOS spells it is found without a listing; the answer must be
// the listing's all the same, also when that entry is unseen or no name is spelled so.
TEST_F(HostDosTest, ANameIsFoundAsTheListingFindsIt) {
  struct Case {
    std::vector<std::string> files;  // written with their own name as content, in this order
    std::string dos_name;
    std::string read;
  };
  // The first case asks for b.txt, which exists on the host in just that spelling, yet B.TXT is
  // read because it sorts first. In the second neither spelling is exact, and B.txt precedes
  // b.TXT. The last two do the same with an umlaut: bytes c3 a4 and c3 84 are its lower and upper
  // case in UTF-8, 84 and 8e the same letters in code page 437. The literals are split because a b
  // directly after a hex escape would be read as another hex digit.
  const std::vector<Case> cases = {
      {{"b.txt", "B.TXT"}, "b.txt", "B.TXT"},
      {{"b.TXT", "B.txt"}, "B.TXT", "B.txt"},
      {{"\xc3\xa4"
        "b.txt",
        "\xc3\x84"
        "B.TXT"},
       "\x84"
       "b.txt",
       "\xc3\x84"
       "B.TXT"},
      {{"\xc3\xa4"
        "b.txt"},
       "\x8e"
       "B.TXT",
       "\xc3\xa4"
       "b.txt"},
  };
  for (const Case& c : cases) {
    // The drive is emptied and DOS made anew for each case, so that a file or a directory reading
    // left from the case before can't answer.
    std::filesystem::remove_all(Host("C"));
    for (const std::string& file : c.files) Write("C/" + file, file);
    MakeDos();
    EXPECT_EQ(ReadThroughDos("C:\\" + c.dos_name), c.read) << c.dos_name;
  }
  // An unseen exact name (a pipe) leaves the name to the next in order.
  std::filesystem::remove_all(Host("C"));
  Write("C/pipe.dat", "file");
  ASSERT_EQ(::mkfifo(Host("C/PIPE.DAT").c_str(), 0600), 0);
  MakeDos();
  EXPECT_EQ(ReadThroughDos("C:\\PIPE.DAT"), "file");
}

// The pattern of a tree deletion: each entry deleted as the search yields it.
TEST_F(HostDosTest, ASearchWalksOnWhileItsEntriesAreDeleted) {
  for (const char* name : {"A.DAT", "B.DAT", "C.DAT", "D.DAT"})
    Write(std::string("C/") + name, "x");
  MakeDos();
  Names deleted;
  DirectorySearch search;
  // The search must neither skip nor repeat while the directory shrinks under it. If it went by
  // position in a fresh listing, deleting A.DAT would move B.DAT to the first place and the second
  // step would yield C.DAT.
  for (int code = dos().FindFirst("C:\\*.*", 0, search); code == 0; code = dos().FindNext(search)) {
    deleted.push_back(search.entry.name);
    ASSERT_EQ(dos().DeleteFile("C:\\" + search.entry.name), 0) << search.entry.name;
  }
  EXPECT_EQ(deleted, (Names{"A.DAT", "B.DAT", "C.DAT", "D.DAT"}));
  EXPECT_EQ(NamesOf("C:\\*.*", 0), Names{});
}

TEST_F(HostDosTest, ComponentsMatchWithoutRegardToCase) {
  Write("C/Daten/Liste.Dat", "liste");
  Write("C/über/öl.txt", "oel");
  MakeDos();
  // Directory components are folded like file names, and the umlaut paths below show that folding
  // reaches beyond ASCII.
  for (const std::string& path :
       {std::string("C:\\DATEN\\LISTE.DAT"), std::string("c:\\daten\\liste.dat"),
        std::string("C:\\DaTeN\\lIsTe.DaT")}) {
    EXPECT_EQ(ReadThroughDos(path), "liste") << path;
  }
  EXPECT_EQ(ReadThroughDos(Text("C:\\ÜBER\\ÖL.TXT")), "oel");
  EXPECT_EQ(ReadThroughDos(Text("C:\\über\\öl.TXT")), "oel");
}

// A component is cut to eight characters and its extension to three, both when creating and when
// looking up. VERZEICHNIS, VERZEICHNISSE and VERZEICHXYZ therefore all name VERZEICH, and
// LANGERNAME.TEXT and LANGERNAMEN.TEXTE both name LANGERNA.TEX.
TEST_F(HostDosTest, LongComponentsAreCutTheSameWayEachTime) {
  MakeDos();
  ASSERT_EQ(dos().MakeDirectory("C:\\VERZEICHNIS"), 0);
  ASSERT_EQ(WriteThroughDos("C:\\VERZEICHNISSE\\LANGERNAME.TEXT", "x"), 0);
  EXPECT_EQ(Read("C/VERZEICH/LANGERNA.TEX"), "x");
  EXPECT_EQ(ReadThroughDos("C:\\VERZEICHXYZ\\LANGERNAMEN.TEXTE"), "x");
  EXPECT_EQ(NamesOf("C:\\VERZEICHNIS\\*.*", 0), Names{"LANGERNA.TEX"});
  EXPECT_EQ(dos().ChangeDirectory("C:\\VERZEICHNISSE"), 0);
  std::string current;
  // The current directory is reported in its cut form, not as the program spelled it.
  ASSERT_EQ(dos().CurrentDirectory(0, current), 0);
  EXPECT_EQ(current, "C:\\VERZEICH");
}

// The spelling given at creation goes to the host, while listings show upper case. Here the host
// has Neu/Datei.dat and the search yields DATEI.DAT.
TEST_F(HostDosTest, NewEntriesKeepTheCaseTheProgramWrote) {
  MakeDos();
  ASSERT_EQ(dos().MakeDirectory("C:\\Neu"), 0);
  ASSERT_EQ(WriteThroughDos("C:\\NEU\\Datei.dat", "d"), 0);
  ASSERT_EQ(WriteThroughDos(Text("C:\\NEU\\übung.txt"), "u"), 0);
  EXPECT_EQ(Read("C/Neu/Datei.dat"), "d");
  EXPECT_EQ(Read("C/Neu/übung.txt"), "u");
  EXPECT_EQ(NamesOf("C:\\NEU\\*.*", 0), (Names{"DATEI.DAT", Text("ÜBUNG.TXT")}));
  // Writing an existing entry under another case reuses its host name.
  ASSERT_EQ(WriteThroughDos("C:\\neu\\DATEI.DAT", "e"), 0);
  EXPECT_EQ(Read("C/Neu/Datei.dat"), "e");
  EXPECT_FALSE(std::filesystem::exists(Host("C/Neu/DATEI.DAT")));
}

TEST_F(HostDosTest, AttributeMasksPickTheEntriesDosWouldReturn) {
  Write("C/PLAIN.DAT", "p");
  Write("C/LOCKED.DAT", "r");
  Write("C/HIDDEN.DAT", "h");
  Write("C/SYSTEM.DAT", "s");
  Write("C/NOARC.DAT", "n");
  std::filesystem::create_directories(Host("C/SUB"));
  std::filesystem::create_directories(Host("C/HIDDIR"));
  ::chmod(Host("C/LOCKED.DAT").c_str(), 0444);
  // The stored values are DOS attribute bits: 0x22 is archive plus hidden, 0x24 archive plus
  // system, 0x12 directory plus hidden. LOCKED.DAT needs none, since its read-only bit comes from
  // the host permissions. Without extended attributes these entries can't be set up, so the test
  // is skipped.
  if (!SetDosAttribute("C/HIDDEN.DAT", "0x22") || !SetDosAttribute("C/SYSTEM.DAT", "0x24") ||
      !SetDosAttribute("C/NOARC.DAT", "0x0") || !SetDosAttribute("C/HIDDIR", "0x12")) {
    GTEST_SKIP() << "the file system refuses user extended attributes";
  }
  // A link inside the drive has the attributes of what it leads to.
  std::filesystem::create_symlink("HIDDEN.DAT", Host("C/HIDLINK.DAT"));
  std::filesystem::create_symlink("HIDDIR", Host("C/DIRLINK"));
  MakeDos();
  struct Case {
    std::uint8_t mask;
    Names names;
  };
  // Hidden, system and directory entries appear when the mask has the bit for them; read-only and
  // archive bits neither admit nor exclude anything. An entry with two such bits needs both:
  // HIDDIR stays out under 0x10 and under 0x02 and appears under 0x12. The value 63 sets all six
  // bits, and its label bit adds nothing because this drive has no label.
  const Case cases[] = {
      {0x00, {"LOCKED.DAT", "NOARC.DAT", "PLAIN.DAT"}},
      {0x20, {"LOCKED.DAT", "NOARC.DAT", "PLAIN.DAT"}},
      {0x01, {"LOCKED.DAT", "NOARC.DAT", "PLAIN.DAT"}},
      {0x10, {"LOCKED.DAT", "NOARC.DAT", "PLAIN.DAT", "SUB"}},
      {0x02, {"HIDDEN.DAT", "HIDLINK.DAT", "LOCKED.DAT", "NOARC.DAT", "PLAIN.DAT"}},
      {0x04, {"LOCKED.DAT", "NOARC.DAT", "PLAIN.DAT", "SYSTEM.DAT"}},
      {0x12,
       {"DIRLINK", "HIDDEN.DAT", "HIDDIR", "HIDLINK.DAT", "LOCKED.DAT", "NOARC.DAT", "PLAIN.DAT",
        "SUB"}},
      {63,
       {"DIRLINK", "HIDDEN.DAT", "HIDDIR", "HIDLINK.DAT", "LOCKED.DAT", "NOARC.DAT", "PLAIN.DAT",
        "SUB", "SYSTEM.DAT"}},
  };
  for (const Case& c : cases) EXPECT_EQ(NamesOf("C:\\*.*", c.mask), c.names) << int{c.mask};

  // Looking up a name that is absent from the map gives 0, so the check of NOARC.DAT relies on the
  // listings above having shown that it is found.
  std::map<std::string, int> attributes;
  for (const Found& f : Search("C:\\*.*", 63)) attributes[f.name] = f.attribute;
  EXPECT_EQ(attributes["PLAIN.DAT"], kArchive);
  EXPECT_EQ(attributes["LOCKED.DAT"], kArchive | kReadOnly);
  EXPECT_EQ(attributes["HIDDEN.DAT"], kArchive | kHidden);
  EXPECT_EQ(attributes["SYSTEM.DAT"], kArchive | kSystem);
  EXPECT_EQ(attributes["NOARC.DAT"], 0);
  EXPECT_EQ(attributes["SUB"], kDirectory);
  EXPECT_EQ(attributes["HIDDIR"], kDirectory | kHidden);
  EXPECT_EQ(attributes["HIDLINK.DAT"], kArchive | kHidden);
  EXPECT_EQ(attributes["DIRLINK"], kDirectory | kHidden);
}

TEST_F(HostDosTest, ADirectoryDriveGivenALabelShowsItAsAnImageDoes) {
  Write("A/LIESMICH.TXT", "l");
  Write("A/TALVEK/TK.EXE", "t");
  HostDosOptions options;
  options.volume_labels['A'] = "SYSTEM";
  MakeDos(options);
  struct Case {
    const char* pattern;
    std::uint8_t mask;
    Names names;
  };
  // The label needs its own bit in the mask, belongs to the root, and is matched against the
  // pattern like a name. It comes ahead of the sorted entries, so SYSTEM stands before
  // LIESMICH.TXT. A mask of the label bit alone returns no files, unlike the other masks, and
  // drive C has no label to show.
  const Case cases[] = {
      {"A:\\SYSTEM", 63, {"SYSTEM"}},
      {"a:\\system", kVolumeLabel, {"SYSTEM"}},
      {"A:\\*.*", kVolumeLabel, {"SYSTEM"}},
      {"A:\\*.*", 63, {"SYSTEM", "LIESMICH.TXT", "TALVEK"}},
      {"A:\\*.*", kDirectory, {"LIESMICH.TXT", "TALVEK"}},
      {"A:\\SYSTEM", kHidden | kSystem | kDirectory | kArchive, {}},
      {"A:\\TALVEK\\SYSTEM", 63, {}},
      {"A:\\TALVEK\\*.*", kVolumeLabel, {}},
      {"C:\\*.*", kVolumeLabel, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NamesOf(c.pattern, c.mask), c.names) << c.pattern << " mask " << int{c.mask};
  }
  std::vector<Found> label = Search("A:\\SYSTEM", 63);
  ASSERT_EQ(label.size(), 1u);
  EXPECT_EQ(label[0].attribute, kVolumeLabel);
}

TEST_F(HostDosTest, SearchReportsSizes) {
  Write("C/FIVE.DAT", "12345");
  Write("C/EMPTY.DAT", "");
  MakeDos();
  DirectorySearch search;
  ASSERT_EQ(dos().FindFirst("C:\\FIVE.DAT", 0, search), 0);
  EXPECT_EQ(search.entry.size, 5);
  ASSERT_EQ(dos().FindFirst("C:\\EMPTY.DAT", 0, search), 0);
  EXPECT_EQ(search.entry.size, 0);
  // A pattern without wildcards has one match, so going on answers 18, no more files.
  EXPECT_EQ(dos().FindNext(search), 18);
}

TEST_F(HostDosTest, SubdirectorySearchWithTheDirectoryBitReturnsDotsFirst) {
  Write("C/SUB/A.DAT", "a");
  std::filesystem::create_directories(Host("C/SUB/INNER"));
  std::filesystem::create_directories(Host("C/EMPTY"));
  MakeDos();
  // The dots need the directory bit and must match the pattern: A*.* passes them by. An empty
  // subdirectory still yields them.
  EXPECT_EQ(NamesOf("C:\\SUB\\*.*", 0x10), (Names{".", "..", "A.DAT", "INNER"}));
  EXPECT_EQ(NamesOf("C:\\SUB\\*.*", 0x20), Names{"A.DAT"});
  EXPECT_EQ(NamesOf("C:\\SUB\\A*.*", 0x10), Names{"A.DAT"});
  EXPECT_EQ(NamesOf("C:\\EMPTY\\*.*", 0x10), (Names{".", ".."}));
  EXPECT_EQ(NamesOf("C:\\*.*", 0x10), (Names{"EMPTY", "SUB"}));  // the root has none
  std::vector<Found> found = Search("C:\\SUB\\*.*", 0x10);
  ASSERT_GE(found.size(), 2u);
  EXPECT_EQ(found[0].attribute, kDirectory);
  EXPECT_EQ(found[1].attribute, kDirectory);

  // The dots come before the directory is read: what is there when the search goes past them
  // is what it yields, in an operation that has not read the directory before.
  MarkOutsideChangePoint();
  DirectorySearch search;
  // This call returns the first dot alone, so LATE.DAT, written after it, must still turn up in
  // its sorted place.
  ASSERT_EQ(dos().FindFirst("C:\\SUB\\*.*", 0x10, search), 0);
  EXPECT_EQ(search.entry.name, ".");
  Write("C/SUB/LATE.DAT", "late");
  std::vector<std::string> rest;
  while (dos().FindNext(search) == 0) rest.push_back(search.entry.name);
  EXPECT_EQ(rest, (Names{"..", "A.DAT", "INNER", "LATE.DAT"}));
}

TEST_F(HostDosTest, SearchCodesTellEmptyFromMissing) {
  std::filesystem::create_directories(Host("C/EMPTY"));
  Write("C/FILE.DAT", "f");
  MakeDos();
  struct Case {
    const char* pattern;
    std::uint8_t mask;
    int code;
  };
  // Code 18 means the directory was found and nothing in it matched, 3 that the path to it does
  // not lead to a directory, 15 that there is no such drive. EMPTY succeeds under mask 63 because
  // its dots match, and fails with 18 under 0x20. The empty root of A has no dots and gives 18
  // even with 63. A file used as a directory gives 3, and so does a pattern that ends in a
  // backslash.
  const Case cases[] = {
      {"C:\\EMPTY\\*.*", 0x20, 18}, {"C:\\EMPTY\\*.*", 63, 0},   {"A:\\*.*", 63, 18},
      {"C:\\*.XYZ", 63, 18},        {"C:\\MISSING\\*.*", 63, 3}, {"C:\\FILE.DAT\\*.*", 63, 3},
      {"Q:\\*.*", 63, 15},          {"C:\\FILE.DAT", 63, 0},     {"C:\\EMPTY", 0x20, 18},
      {"C:\\EMPTY", 0x10, 0},       {"C:\\*.*", 0x08, 18},       {"C:\\A+B", 63, 18},
      {"C:\\EMPTY\\", 63, 3},
  };
  for (const Case& c : cases) {
    // Starts at a value that no case expects, so a code left unset fails the comparison.
    int code = -1;
    Search(c.pattern, c.mask, &code);
    EXPECT_EQ(code, c.code) << c.pattern << " mask " << int{c.mask};
  }
}

TEST_F(HostDosTest, DotsResolveAsTextAndNeverClimbAboveTheRoot) {
  Write("C/TOP.DAT", "top");
  Write("C/SUB/LOW.DAT", "low");
  MakeDos();
  EXPECT_EQ(ReadThroughDos("C:\\..\\..\\TOP.DAT"), "top");
  EXPECT_EQ(ReadThroughDos("C:\\SUB\\..\\TOP.DAT"), "top");
  EXPECT_EQ(ReadThroughDos("C:\\SUB\\.\\LOW.DAT"), "low");
  // MISSING is cancelled by the dots before anything is looked up on the host, so its absence
  // doesn't matter.
  EXPECT_EQ(ReadThroughDos("C:\\MISSING\\..\\TOP.DAT"), "top");  // as text, as DOS does
  ASSERT_EQ(dos().ChangeDirectory("C:\\SUB"), 0);
  EXPECT_EQ(ReadThroughDos("..\\..\\..\\TOP.DAT"), "top");
  ASSERT_EQ(dos().ChangeDirectory("..\\.."), 0);
  std::string current;
  // Drives are counted from 1 for A, so 3 is C; 0 stands for the current drive.
  ASSERT_EQ(dos().CurrentDirectory(3, current), 0);
  EXPECT_EQ(current, "C:\\");
  EXPECT_EQ(NamesOf("C:\\..\\*.*", 0), Names{"TOP.DAT"});
}

TEST_F(HostDosTest, ALinkLeadingOutsideItsDriveIsAbsent) {
  Write("outside/SECRET.DAT", "secret");
  Write("C/SUB/IN.DAT", "in");
  std::filesystem::create_symlink(Host("outside"), Host("C/OUT"));
  std::filesystem::create_symlink(Host("outside/SECRET.DAT"), Host("C/SECRET.DAT"));
  std::filesystem::create_symlink("../A", Host("C/DRIVEA"));  // another drive is outside too
  std::filesystem::create_symlink("SUB/IN.DAT", Host("C/INLINK.DAT"));
  std::filesystem::create_symlink("SUB", Host("C/SUBLINK"));
  std::filesystem::create_symlink("NOWHERE", Host("C/DANGLE.DAT"));
  MakeDos();
  // Gone from the listing are the links to outside, to drive A and to nowhere. What counts is
  // where a link ends, not that it is a link.
  EXPECT_EQ(NamesOf("C:\\*.*", 63), (Names{"INLINK.DAT", "SUB", "SUBLINK"}));
  EXPECT_EQ(ReadThroughDos("C:\\SECRET.DAT"), "<code 2>");
  // An unseen link as the last component gives 2, file not found; as a directory on the way it
  // gives 3, path not found.
  EXPECT_EQ(ReadThroughDos("C:\\OUT\\SECRET.DAT"), "<code 3>");
  EXPECT_EQ(dos().ChangeDirectory("C:\\OUT"), 3);
  EXPECT_EQ(dos().DeleteFile("C:\\SECRET.DAT"), 2);
  EXPECT_EQ(dos().DeleteFile("C:\\OUT\\SECRET.DAT"), 3);
  // Creating over an unseen link never writes through it.
  EXPECT_EQ(WriteThroughDos("C:\\SECRET.DAT", "overwritten"), 5);
  // The name is unseen but still taken on the host, so making a directory there is refused with 5
  // and the link stays.
  EXPECT_EQ(dos().MakeDirectory("C:\\OUT"), 5);
  EXPECT_EQ(Read("outside/SECRET.DAT"), "secret");
  EXPECT_TRUE(std::filesystem::is_symlink(Host("C/SECRET.DAT")));
  EXPECT_TRUE(std::filesystem::is_symlink(Host("C/OUT")));

  // A link inside the drive is the file it names; deleting it deletes the link.
  EXPECT_EQ(ReadThroughDos("C:\\INLINK.DAT"), "in");
  ASSERT_EQ(dos().DeleteFile("C:\\INLINK.DAT"), 0);
  EXPECT_EQ(Read("C/SUB/IN.DAT"), "in");
}

// A link to a directory of the drive is a directory: a walk of the tree (a search of it) stops
// there, a name behind it is reached, and removing it removes the link alone.
TEST_F(HostDosTest, ALinkToADirectoryInsideItsDriveIsADirectory) {
  Write("C/SUB/IN.DAT", "in");
  Write("C/SUB/DEEP/LOW.DAT", "low");
  std::filesystem::create_symlink("SUB", Host("C/SUBLINK"));
  std::filesystem::create_symlink(Host("C/SUB"), Host("C/ABSLINK"));  // absolute, still inside
  MakeDos();
  for (const char* link : {"SUBLINK", "ABSLINK"}) {
    SCOPED_TRACE(link);
    const std::string path = std::string("C:\\") + link;
    std::vector<Found> found = Search(path, 63);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].attribute, kDirectory);
    // A wildcard search directly behind the link yields just the dots, so a tree deletion that
    // walks by searching doesn't empty SUB through SUBLINK. A full name behind the link, or a
    // search one level deeper in DEEP, still works.
    EXPECT_EQ(NamesOf(path + "\\*.*", 63), (Names{".", ".."}));
    EXPECT_EQ(NamesOf(path + "\\IN.DAT", 63), Names{"IN.DAT"});
    EXPECT_EQ(NamesOf(path + "\\DEEP\\*.*", 0), Names{"LOW.DAT"});
    EXPECT_EQ(ReadThroughDos(path + "\\IN.DAT"), "in");
    EXPECT_EQ(ReadThroughDos(path), "<code 5>");
    EXPECT_EQ(dos().DeleteFile(path), 5);
    EXPECT_EQ(dos().MakeDirectory(path), 5);
    ASSERT_EQ(dos().ChangeDirectory(path), 0);
    EXPECT_EQ(ReadThroughDos("DEEP\\LOW.DAT"), "low");
    // The current directory is moved off the link before the link is removed, and the next round
    // starts from the root again.
    ASSERT_EQ(dos().ChangeDirectory("C:\\"), 0);
    ASSERT_EQ(dos().RemoveDirectory(path), 0);
    // The status is taken of the link itself, so a link left behind would be noticed whatever
    // became of its target.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(Host("C/") / link)));
    EXPECT_EQ(Read("C/SUB/IN.DAT"), "in");
  }
}

// Confinement is measured from where the mapped root really lies. Compared with the path as
// mapped, FILE.DAT would resolve to a place under real, outside linked, and the whole drive would
// look empty.
TEST_F(HostDosTest, AMappedRootThatIsALinkIsItsOwnInside) {
  Write("real/FILE.DAT", "through");
  std::filesystem::create_symlink(Host("real"), Host("linked"));
  DriveTable drives;
  drives.Map('C', Host("linked"));
  MakeDos(drives);
  EXPECT_EQ(NamesOf("C:\\*.*", 0), Names{"FILE.DAT"});
  EXPECT_EQ(ReadThroughDos("C:\\FILE.DAT"), "through");
}

}  // namespace
}  // namespace einricht::testing
