// einricht-dos-view: started inside the DOS engine's sandbox, it lays a name view over each
// directory drive given (code page 437 names outward, the setup's UTF-8 names on the host, no
// caching, so host changes are seen at once), then runs the engine without privileges and ends
// with it. The views vanish with the sandbox's mount namespace.
//
// Usage: einricht-dos-view DIRECTORY... -- PROGRAM [ARGUMENT...]
#define FUSE_USE_VERSION 31

#include <fcntl.h>
#include <fuse.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/engine/name_view.h"

namespace {

using einricht::DirectoryNames;
using einricht::DirectoryStamp;
using einricht::EngineSpellings;
using einricht::HostName;
using einricht::kQuestionFile;
using einricht::StampOf;
using einricht::ViewDirectory;
using einricht::ViewHostName;

constexpr char kProgramName[] = "einricht-dos-view";
constexpr int kCannotServe = 125;  // before the engine started

// The engine's spellings, one for all views: the agent may ask through any drive.
EngineSpellings spellings;

struct View {
  int root = -1;         // the host directory, opened before the view was laid over it
  DirectoryNames names;  // one thread serves a view
  // The questions open on the question file, by their handle: what was written, the answer.
  struct Question {
    std::string asked;
    std::string answer;
    bool answered = false;
  };
  std::map<std::uint64_t, Question> questions;
  std::uint64_t next_question = kFirstQuestion;
  static constexpr std::uint64_t kFirstQuestion = std::uint64_t{1} << 62;  // no descriptor's
};

View& Served() {
  return *static_cast<View*>(fuse_get_context()->private_data);
}

int Root() {
  return Served().root;
}

// An entry of the view as the host names it: the directory holding it (to be closed by the
// caller unless it is the root) and its host name, "." for the root.
struct Place {
  int directory = -1;
  std::string name = ".";
  bool owned = false;
  Place() = default;
  Place(const Place&) = delete;
  Place& operator=(const Place&) = delete;
  ~Place() {
    if (owned) ::close(directory);
  }
};

// Walks `path` (components as the engine passes them) from the root; -errno when a directory
// on the way is missing.
int Locate(const char* path, Place& place) {
  place.directory = Root();
  std::string rest(path);
  std::size_t at = 0;
  while (at < rest.size()) {
    while (at < rest.size() && rest[at] == '/') ++at;
    if (at >= rest.size()) break;
    std::size_t end = rest.find('/', at);
    if (end == std::string::npos) end = rest.size();
    const std::string component = rest.substr(at, end - at);
    // The question file is no entry: asked, never made, changed or removed.
    if (component == kQuestionFile) return -EACCES;
    if (place.name != ".") {
      // Readable: a name not spelled as DOS spells it is found by reading the directory.
      int below = ::openat(place.directory, place.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (below < 0 && errno == EACCES)
        below = ::openat(place.directory, place.name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (below < 0) return -errno;
      if (place.owned) ::close(place.directory);
      place.directory = below;
      place.owned = true;
    }
    place.name = ViewHostName(Served().names, spellings, place.directory, component);
    at = end;
  }
  return 0;
}

int Result(int outcome) {
  return outcome < 0 ? -errno : 0;
}

void* Init(fuse_conn_info*, fuse_config* config) {
  config->entry_timeout = 0;
  config->attr_timeout = 0;
  config->negative_timeout = 0;
  config->hard_remove = 1;  // an open file removed is gone, not renamed aside
  config->use_ino = 1;
  return fuse_get_context()->private_data;
}

bool IsQuestionFile(const char* path) {
  return path[0] == '/' && std::strcmp(path + 1, kQuestionFile) == 0;
}

bool IsQuestion(const fuse_file_info* file) {
  return file != nullptr && file->fh >= View::kFirstQuestion;
}

int GetAttributes(const char* path, struct stat* status, fuse_file_info* file) {
  if (IsQuestionFile(path) || IsQuestion(file)) {
    *status = {};
    status->st_mode = S_IFREG | 0600;
    status->st_nlink = 1;
    status->st_uid = ::getuid();
    status->st_gid = ::getgid();
    return 0;
  }
  if (file) return Result(::fstat(static_cast<int>(file->fh), status));
  Place place;
  if (int failed = Locate(path, place)) return failed;
  if (::fstatat(place.directory, place.name.c_str(), status, 0) != 0) return -errno;
  // What DOS does not see is not there: a device or pipe is never opened through the view.
  if (!S_ISREG(status->st_mode) && !S_ISDIR(status->st_mode)) return -ENOENT;
  return 0;
}

int ReadDirectory(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
                  fuse_readdir_flags) {
  Place place;
  if (int failed = Locate(path, place)) return failed;
  const int directory =
      ::openat(place.directory, place.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return -errno;
  std::vector<HostName> shown;
  const einricht::HostError failed = ViewDirectory(Served().names, spellings, directory, shown);
  ::close(directory);
  if (failed) return -failed.number;
  fill(buffer, ".", nullptr, 0, fuse_fill_dir_flags{});
  fill(buffer, "..", nullptr, 0, fuse_fill_dir_flags{});
  for (const HostName& name : shown)
    fill(buffer, name.dos_name.c_str(), nullptr, 0, fuse_fill_dir_flags{});
  return 0;
}

// What the view made or removed in the directory of `place`, whose stamp was `before`.
void Changed(const Place& place, const DirectoryStamp& before, bool present) {
  Served().names.Changed(place.directory, before, place.name, present);
}

int OpenAt(const char* path, int flags, mode_t mode, fuse_file_info* file) {
  if (IsQuestionFile(path)) {
    // Written, then read: never the page cache's.
    file->fh = Served().next_question++;
    file->direct_io = 1;
    Served().questions[file->fh] = {};
    return 0;
  }
  Place place;
  if (int failed = Locate(path, place)) return failed;
  const DirectoryStamp before = (flags & O_CREAT) ? StampOf(place.directory) : DirectoryStamp{};
  // Non-blocking: a pipe put in a file's place since the lookup does not hang the engine.
  const int fd =
      ::openat(place.directory, place.name.c_str(), flags | O_CLOEXEC | O_NONBLOCK, mode);
  if (fd < 0) return -errno;
  if (flags & O_CREAT) Changed(place, before, true);
  struct stat status;
  if (::fstat(fd, &status) != 0 || (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode))) {
    ::close(fd);
    return -ENOENT;
  }
  // Only the open was not to block; reads and writes of a file never do.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  file->fh = static_cast<std::uint64_t>(fd);
  return 0;
}

int Open(const char* path, fuse_file_info* file) {
  return OpenAt(path, file->flags & ~O_CREAT, 0, file);
}

int Create(const char* path, mode_t mode, fuse_file_info* file) {
  return OpenAt(path, file->flags | O_CREAT, mode, file);
}

int Read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* file) {
  if (IsQuestion(file)) {
    View::Question& question = Served().questions[file->fh];
    if (!question.answered) question.answer = spellings.Answer(question.asked);
    question.answered = true;
    if (offset < 0 || static_cast<std::size_t>(offset) >= question.answer.size()) return 0;
    const std::size_t count =
        std::min(size, question.answer.size() - static_cast<std::size_t>(offset));
    std::memcpy(buffer, question.answer.data() + offset, count);
    return static_cast<int>(count);
  }
  const ssize_t got = ::pread(static_cast<int>(file->fh), buffer, size, offset);
  return got < 0 ? -errno : static_cast<int>(got);
}

int Write(const char*, const char* buffer, size_t size, off_t offset, fuse_file_info* file) {
  if (IsQuestion(file)) {
    // A question is short; a longer one is no agent's.
    constexpr std::size_t kLongestQuestion = 1024;
    View::Question& question = Served().questions[file->fh];
    if (offset < 0 || static_cast<std::size_t>(offset) + size > kLongestQuestion) return -EFBIG;
    question.asked.resize(std::max(question.asked.size(), static_cast<std::size_t>(offset) + size));
    std::memcpy(question.asked.data() + offset, buffer, size);
    question.answered = false;
    return static_cast<int>(size);
  }
  const ssize_t put = ::pwrite(static_cast<int>(file->fh), buffer, size, offset);
  return put < 0 ? -errno : static_cast<int>(put);
}

int Release(const char*, fuse_file_info* file) {
  if (IsQuestion(file)) {
    Served().questions.erase(file->fh);
    return 0;
  }
  ::close(static_cast<int>(file->fh));
  return 0;
}

int Synchronize(const char*, int, fuse_file_info* file) {
  if (IsQuestion(file)) return 0;
  return Result(::fsync(static_cast<int>(file->fh)));
}

int Truncate(const char* path, off_t size, fuse_file_info* file) {
  if (IsQuestionFile(path) || IsQuestion(file)) return 0;
  if (file) return Result(::ftruncate(static_cast<int>(file->fh), size));
  Place place;
  if (int failed = Locate(path, place)) return failed;
  const int fd = ::openat(place.directory, place.name.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -errno;
  const int outcome = Result(::ftruncate(fd, size));
  ::close(fd);
  return outcome;
}

int MakeDirectory(const char* path, mode_t mode) {
  Place place;
  if (int failed = Locate(path, place)) return failed;
  const DirectoryStamp before = StampOf(place.directory);
  if (::mkdirat(place.directory, place.name.c_str(), mode) != 0) return -errno;
  Changed(place, before, true);
  return 0;
}

int Remove(const char* path, int flags) {
  Place place;
  if (int failed = Locate(path, place)) return failed;
  const DirectoryStamp before = StampOf(place.directory);
  if (::unlinkat(place.directory, place.name.c_str(), flags) != 0) return -errno;
  Changed(place, before, false);
  return 0;
}

int Unlink(const char* path) {
  return Remove(path, 0);
}

int RemoveDirectory(const char* path) {
  return Remove(path, AT_REMOVEDIR);
}

int Rename(const char* from, const char* to, unsigned int flags) {
  Place source;
  Place target;
  if (int failed = Locate(from, source)) return failed;
  if (int failed = Locate(to, target)) return failed;
  const DirectoryStamp source_before = StampOf(source.directory);
  const DirectoryStamp target_before = StampOf(target.directory);
  if (::syscall(SYS_renameat2, source.directory, source.name.c_str(), target.directory,
                target.name.c_str(), flags) != 0)
    return -errno;
  if (flags != 0) {
    // An exchange keeps both names: known again from the next reading.
    Served().names.Forget(source.directory);
    Served().names.Forget(target.directory);
    return 0;
  }
  Changed(source, source_before, false);
  Changed(target, source_before == target_before ? StampOf(target.directory) : target_before, true);
  return 0;
}

int ChangeMode(const char* path, mode_t mode, fuse_file_info* file) {
  if (IsQuestionFile(path) || IsQuestion(file)) return -EPERM;
  if (file) return Result(::fchmod(static_cast<int>(file->fh), mode));
  Place place;
  if (int failed = Locate(path, place)) return failed;
  return Result(::fchmodat(place.directory, place.name.c_str(), mode, 0));
}

int SetTimes(const char* path, const timespec times[2], fuse_file_info* file) {
  if (IsQuestionFile(path) || IsQuestion(file)) return 0;
  if (file) return Result(::futimens(static_cast<int>(file->fh), times));
  Place place;
  if (int failed = Locate(path, place)) return failed;
  return Result(::utimensat(place.directory, place.name.c_str(), times, 0));
}

int FileSystemStatus(const char*, struct statvfs* status) {
  return Result(::fstatvfs(Root(), status));
}

int Access(const char* path, int mode) {
  if (IsQuestionFile(path)) return 0;
  Place place;
  if (int failed = Locate(path, place)) return failed;
  return Result(::faccessat(place.directory, place.name.c_str(), mode, 0));
}

fuse_operations Operations() {
  fuse_operations operations{};
  operations.init = Init;
  operations.getattr = GetAttributes;
  operations.readdir = ReadDirectory;
  operations.open = Open;
  operations.create = Create;
  operations.read = Read;
  operations.write = Write;
  operations.release = Release;
  operations.fsync = Synchronize;
  operations.truncate = Truncate;
  operations.mkdir = MakeDirectory;
  operations.unlink = Unlink;
  operations.rmdir = RemoveDirectory;
  operations.rename = Rename;
  operations.chmod = ChangeMode;
  operations.utimens = SetTimes;
  operations.statfs = FileSystemStatus;
  operations.access = Access;
  return operations;
}

// The engine gets none of the capabilities the views needed: cleared here, and not regained at
// its exec (the sandbox forbids new privileges).
bool DropCapabilities() {
  ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  return ::syscall(SYS_capset, &header, data) == 0;
}

// The engine and the views' servers on one processor: each request of the engine's waits for a
// server, and waking a sleeping server or engine on another processor costs more than serving
// the request (several times more in a virtual machine). The engine's emulation runs on one
// thread and a server only while it waits, so they never contend; set before the servers and
// the engine start, which take it over.
void ShareOneProcessor() {
  const int processor = ::sched_getcpu();
  if (processor < 0 || processor >= CPU_SETSIZE) return;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(processor, &one);
  ::sched_setaffinity(0, sizeof one, &one);  // where it cannot be had, only speed is lost
}

void Complain(const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", kProgramName, what.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  int separator = 1;
  while (separator < argc && std::strcmp(argv[separator], "--") != 0) ++separator;
  if (separator + 1 >= argc) {
    Complain("usage: einricht-dos-view DIRECTORY... -- PROGRAM [ARGUMENT...]");
    return kCannotServe;
  }
  const fuse_operations operations = Operations();
  ShareOneProcessor();
  std::vector<View> views(static_cast<std::size_t>(separator - 1));
  std::vector<std::thread> servers;
  for (int i = 1; i < separator; ++i) {
    View& view = views[static_cast<std::size_t>(i - 1)];
    view.root = ::open(argv[i], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (view.root < 0) {
      Complain(std::string("cannot open ") + argv[i] + ": " + std::strerror(errno));
      return kCannotServe;
    }
    char* fuse_argv[] = {argv[0], nullptr};
    fuse_args arguments = FUSE_ARGS_INIT(1, fuse_argv);
    fuse* session = fuse_new(&arguments, &operations, sizeof operations, &view);
    if (session == nullptr || fuse_mount(session, argv[i]) != 0) {
      Complain(std::string("cannot lay the name view over ") + argv[i]);
      return kCannotServe;
    }
    // One request at a time is all a single engine asks.
    servers.emplace_back([session] { fuse_loop(session); });
  }
  const pid_t engine = ::fork();
  if (engine < 0) {
    Complain(std::string("cannot start the engine: ") + std::strerror(errno));
    return kCannotServe;
  }
  if (engine == 0) {
    if (!DropCapabilities()) {
      Complain(std::string("cannot drop the capabilities: ") + std::strerror(errno));
      _exit(kCannotServe);
    }
    ::execv(argv[separator + 1], argv + separator + 1);
    Complain(std::string("cannot start ") + argv[separator + 1] + ": " + std::strerror(errno));
    _exit(kCannotServe);
  }
  int status = 0;
  while (::waitpid(engine, &status, 0) < 0 && errno == EINTR) {
  }
  // The views end with the sandbox's mount namespace; the server threads with the process.
  std::fflush(nullptr);
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}
