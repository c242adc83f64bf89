// The confined child: forked (no program is started, so nothing is looked up or loaded), its
// descriptors and limits set, then Landlock and a seccomp filter, then the work.
#include "platform/host/images/confined_child.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace einricht {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// The architecture the filter's system call numbers are of; 0 where we know none, and the
// child then goes without the filter (Landlock and the limits still hold).
#if defined(__x86_64__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_AARCH64;
#elif defined(__i386__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_I386;
#elif defined(__arm__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_ARM;
#elif defined(__riscv) && __riscv_xlen == 64
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_RISCV64;
#elif defined(__powerpc64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_PPC64LE;
#elif defined(__s390x__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_S390X;
#else
constexpr std::uint32_t kAuditArch = 0;
#endif

// What the work may do: compute, read and write its descriptors, open, make and remove files
// (Landlock keeps that to its directory), and end. Anything else fails with EPERM.
constexpr long kAllowed[] = {
    SYS_read,
    SYS_write,
    SYS_readv,
    SYS_writev,
    SYS_pread64,
    SYS_pwrite64,
    SYS_lseek,
    SYS_close,
    SYS_fstat,
    SYS_newfstatat,
    SYS_openat,
    SYS_mmap,
    SYS_munmap,
    SYS_mremap,
    SYS_mprotect,
    SYS_brk,
    SYS_madvise,
    SYS_exit,
    SYS_exit_group,
    SYS_rt_sigreturn,
    SYS_rt_sigaction,
    SYS_rt_sigprocmask,
    SYS_sigaltstack,
    SYS_futex,
    SYS_getpid,
    SYS_gettid,
    SYS_getrandom,
    SYS_clock_gettime,
    SYS_gettimeofday,
    SYS_nanosleep,
    SYS_clock_nanosleep,
    SYS_unlinkat,
    SYS_fcntl,
    SYS_dup,
    SYS_dup3,
    SYS_getdents64,
    SYS_getcwd,
    SYS_ftruncate,
    SYS_fsync,
    SYS_fdatasync,
    SYS_faccessat,
    SYS_readlinkat,
    SYS_sched_yield,
    SYS_prlimit64,
    SYS_getuid,
    SYS_geteuid,
    SYS_getgid,
    SYS_getegid,
    SYS_uname,
#ifdef SYS_open
    SYS_open,
#endif
#ifdef SYS_stat
    SYS_stat,
    SYS_lstat,
#endif
#ifdef SYS_statx
    SYS_statx,
#endif
#ifdef SYS_unlink
    SYS_unlink,
#endif
#ifdef SYS_access
    SYS_access,
#endif
#ifdef SYS_readlink
    SYS_readlink,
#endif
#ifdef SYS_dup2
    SYS_dup2,
#endif
#ifdef SYS_faccessat2
    SYS_faccessat2,
#endif
#ifdef SYS_mmap2
    SYS_mmap2,
#endif
#ifdef SYS_fcntl64
    SYS_fcntl64,
#endif
#ifdef SYS_fstat64
    SYS_fstat64,
#endif
};

// The filter: another architecture is killed, an allowed call passes, a signal goes to this
// process alone (abort() raises one), everything else answers EPERM.
bool InstallSeccompFilter() {
  if (kAuditArch == 0) return true;
  std::vector<sock_filter> filter = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
  };
  for (long call : kAllowed) {
    filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(call), 0, 1));
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  }
  const std::uint32_t self = static_cast<std::uint32_t>(::getpid());
  filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_tgkill, 0, 3));
  filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])));
  filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, self, 0, 1));
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)));
  sock_fprog program = {static_cast<unsigned short>(filter.size()), filter.data()};
  return ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Landlock as the kernel's own headers of any age describe it: the attribute grows with the
// ABI (file rights, then network ports, then scopes).
struct LandlockRuleset {
  std::uint64_t handled_access_fs;
  std::uint64_t handled_access_net;
  std::uint64_t scoped;
};
struct __attribute__((packed)) LandlockPathBeneath {
  std::uint64_t allowed_access;
  std::int32_t parent_fd;
};
constexpr std::uint32_t kLandlockVersion = 1;  // LANDLOCK_CREATE_RULESET_VERSION
constexpr int kLandlockPathBeneath = 1;        // LANDLOCK_RULE_PATH_BENEATH
constexpr std::uint64_t kReadFile = 1 << 2, kWriteFile = 1 << 1, kReadDirectory = 1 << 3,
                        kRemoveFile = 1 << 5, kMakeRegular = 1 << 8, kTruncate = 1 << 14;

// Restricts the files the process may reach to those beneath `directory`. False only when the
// kernel has Landlock and refused; a kernel without it leaves the seccomp filter alone.
bool RestrictFilesTo(const std::filesystem::path& directory) {
#if defined(SYS_landlock_create_ruleset)
  const long abi = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, kLandlockVersion);
  if (abi < 1) return true;
  LandlockRuleset ruleset = {};
  ruleset.handled_access_fs = (1ull << 13) - 1;                    // every right of ABI 1
  if (abi >= 2) ruleset.handled_access_fs |= 1ull << 13;           // refer
  if (abi >= 3) ruleset.handled_access_fs |= kTruncate;            // truncate
  if (abi >= 5) ruleset.handled_access_fs |= 1ull << 15;           // device ioctls
  if (abi >= 4) ruleset.handled_access_net = (1 << 0) | (1 << 1);  // bind and connect TCP
  if (abi >= 6) ruleset.scoped = (1 << 0) | (1 << 1);  // abstract sockets and signals outside
  const std::size_t size = abi >= 6 ? 24 : abi >= 4 ? 16 : 8;
  const int rules = static_cast<int>(::syscall(SYS_landlock_create_ruleset, &ruleset, size, 0));
  if (rules < 0) return false;
  const int beneath = ::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  LandlockPathBeneath rule = {kReadFile | kWriteFile | kReadDirectory | kRemoveFile | kMakeRegular |
                                  (abi >= 3 ? kTruncate : 0),
                              beneath};
  const bool restricted =
      beneath >= 0 &&
      ::syscall(SYS_landlock_add_rule, rules, kLandlockPathBeneath, &rule, 0) == 0 &&
      ::syscall(SYS_landlock_restrict_self, rules, 0) == 0;
  ::close(beneath);
  ::close(rules);
  return restricted;
#else
  (void)directory;
  return true;
#endif
}

void Limit(int resource, std::uint64_t soft, std::uint64_t hard) {
  struct rlimit limit = {static_cast<rlim_t>(soft), static_cast<rlim_t>(hard)};
  ::setrlimit(resource, &limit);
}

// In the child: never returns.
[[noreturn]] void BeConfined(const std::function<int(const std::vector<int>&)>& work,
                             const std::vector<int>& kept, const std::filesystem::path& directory,
                             const ConfinedLimits& limits, pid_t parent) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(127);
  // The kept descriptors to 3, 4, ... (each moved out of the way first), all others closed.
  std::vector<int> moved;
  for (int fd : kept) moved.push_back(::fcntl(fd, F_DUPFD, 3 + 2 * static_cast<int>(kept.size())));
  std::vector<int> fds;
  for (std::size_t i = 0; i < moved.size(); ++i) {
    const int target = 3 + static_cast<int>(i);
    if (moved[i] < 0 || ::dup2(moved[i], target) < 0) ::_exit(127);
    fds.push_back(target);
  }
  const int null = ::open("/dev/null", O_RDWR);
  for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
  ::syscall(SYS_close_range, 3 + fds.size(), ~0U, 0);
  ::setenv("TMPDIR", directory.c_str(), 1);
  Limit(RLIMIT_CPU, static_cast<std::uint64_t>(limits.seconds),
        static_cast<std::uint64_t>(limits.seconds) + 1);
  Limit(RLIMIT_FSIZE, limits.file_size, limits.file_size);
  Limit(RLIMIT_CORE, 0, 0);
  Limit(RLIMIT_NOFILE, 32, 32);
  // ASan has reserved terabytes of shadow before we come here: no limit of the address space.
  if (!kAddressSanitizer) Limit(RLIMIT_AS, limits.memory, limits.memory);
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || !RestrictFilesTo(directory) ||
      !InstallSeccompFilter())
    ::_exit(126);
  ::_exit(work(fds));
}

}  // namespace

ConfinedResult RunConfined(const std::function<int(const std::vector<int>& fds)>& work,
                           const std::vector<int>& kept, const std::filesystem::path& directory,
                           const ConfinedLimits& limits) {
  ConfinedResult result;
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) {
    result.start_error = std::strerror(errno);
    return result;
  }
  if (child == 0) BeConfined(work, kept, directory, limits, parent);

  // Its processor time is limited by the kernel; this bounds the wait besides (a child that
  // sleeps or blocks uses none).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2 * limits.seconds);
  int status = 0;
  for (;;) {
    const pid_t ended = ::waitpid(child, &status, WNOHANG);
    if (ended == child) break;
    if (ended < 0 && errno != EINTR) {
      result.start_error = std::strerror(errno);
      return result;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(child, SIGKILL);
      while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      result.end = ConfinedResult::End::kTimedOut;
      return result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
    result.end =
        result.signal == SIGXCPU ? ConfinedResult::End::kTimedOut : ConfinedResult::End::kSignalled;
    return result;
  }
  result.end = ConfinedResult::End::kExited;
  result.exit_code = WEXITSTATUS(status);
  if (result.exit_code == 126) {
    result.end = ConfinedResult::End::kNotStarted;
    result.start_error = "the kernel refused to confine it";
  }
  return result;
}

}  // namespace einricht
