/*
 * Runs test code in child processes under harsh conditions: a file size limit, scarce memory or an
 * unprivileged user. RunInChild carries all of these, so limits and dropped rights end with the
 * child and the test process keeps its own. It also supplies things to plant at a path and tells
 * what kind of entry a path holds.
 */
#include "support/hostile_fs.h"

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define QM_SUPPORT_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QM_SUPPORT_ASAN 1
#endif
#endif

namespace hostilefs {

namespace {

// Each function returns true when its entry was made, which needs a path that does not exist yet.
// The dangling link relies on nothing being named like the decoy plus ".never".
const Plant kPlants[] = {
    {"link to another file", [](const std::string &p, const std::string &decoy) { return symlink(decoy.c_str(), p.c_str()) == 0; }},
    {"dangling link", [](const std::string &p, const std::string &decoy) { return symlink((decoy + ".never").c_str(), p.c_str()) == 0; }},
    {"folder", [](const std::string &p, const std::string &) { return mkdir(p.c_str(), 0700) == 0; }},
    {"fifo", [](const std::string &p, const std::string &) { return mkfifo(p.c_str(), 0600) == 0; }},
};

}  // namespace

const Plant *HostilePlants(int *count) {
  *count = static_cast<int>(sizeof(kPlants) / sizeof(kPlants[0]));
  return kPlants;
}

int RunInChild(const std::function<int()> &fn) {
  // Pending output is written out first, or the child would inherit a copy and could print it
  // again.
  fflush(nullptr);
  // The fork system call itself: the child of libc's fork() crashes under
  // qemu-arm user-mode emulation, where the ARM tests run. The tests start
  // no threads, so the child needs none of libc's fork handlers.
#ifdef SYS_fork
  const pid_t pid = static_cast<pid_t>(syscall(SYS_fork));
#else
  const pid_t pid = fork();
#endif
  if (pid < 0) return -1;
  // _exit skips the exit handlers inherited from the parent. Only the low 8 bits of the result
  // arrive, so fn should return 0 to 255; a child killed by a signal gives -1.
  if (pid == 0) _exit(fn());
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

int RunWithFileSizeLimit(long bytes, const std::function<int()> &fn) {
  return RunInChild([&] {
    // With the signal ignored, a write past the limit fails with an error instead of killing the
    // child.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim;
    lim.rlim_cur = lim.rlim_max = static_cast<rlim_t>(bytes);
    if (setrlimit(RLIMIT_FSIZE, &lim) != 0) return 120;
    return fn();
  });
}

#if !defined(QM_SUPPORT_ASAN) && UINTPTR_MAX != 0xFFFFFFFFu
namespace {

// VmData of /proc/self/status in bytes, 0 when unknown.
rlim_t DataBytesHeld() {
  FILE *f = fopen("/proc/self/status", "r");
  if (f == nullptr) return 0;
  char line[256];
  unsigned long long kb = 0;
  while (fgets(line, sizeof line, f) != nullptr)
    if (sscanf(line, "VmData: %llu kB", &kb) == 1) break;
  fclose(f);
  return static_cast<rlim_t>(kb) * 1024;
}

}  // namespace
#endif

// With AddressSanitizer no cap is set and fn simply runs.
int RunWithMemoryCap(const std::function<int()> &fn) {
  return RunInChild([&] {
#if defined(QM_SUPPORT_ASAN)
#elif UINTPTR_MAX == 0xFFFFFFFFu
    // Sixteen blocks of 256 MiB add up to the full 4 GiB of a 32-bit address space, so malloc
    // fails before the end and fn gets only the remaining gaps. The volatile pointers keep the
    // allocations from being optimised away.
    static void *volatile taken[16];
    for (int i = 0; i < 16 && (taken[i] = malloc(256u << 20)) != nullptr; ++i) {
    }
#else
    const rlim_t held = DataBytesHeld();
    if (held == 0) return 110;
    // The limit counts what the process already holds, so the allowance goes on top: 10 MiB held
    // gives a cap of 138 MiB.
    struct rlimit lim = {held + (128u << 20), held + (128u << 20)};
    if (setrlimit(RLIMIT_DATA, &lim) != 0) return 110;
#endif
    return fn();
  });
}

bool UnprivilegedIds(unsigned *uid, unsigned *gid, std::string *skip) {
  if (geteuid() != 0) {
    *uid = geteuid();
    *gid = getegid();
    return true;
  }
  const struct passwd *pw = getpwnam("nobody");
  if (!pw || pw->pw_uid == 0) {
    *skip = "running as root and there is no unprivileged user \"nobody\"";
    return false;
  }
  *uid = pw->pw_uid;
  *gid = pw->pw_gid;
  return true;
}

bool RunUnprivileged(const std::function<int()> &fn, int *status, std::string *skip) {
  unsigned uid, gid;
  if (!UnprivilegedIds(&uid, &gid, skip)) return false;
  const bool drop = geteuid() == 0;
  *status = RunInChild([&] {
    // The order matters: after setuid the process may no longer change its groups. A failed step
    // shows up as status 121, while the function still returns true.
    if (drop && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)) return 121;
    return fn();
  });
  return true;
}

std::string KindAt(const std::string &path) {
  struct stat st;
  // lstat does not follow links, so a link is reported as such even when its target is missing.
  if (lstat(path.c_str(), &st) != 0) return "none";
  if (S_ISLNK(st.st_mode)) return "link";
  if (S_ISREG(st.st_mode)) return "file";
  if (S_ISDIR(st.st_mode)) return "folder";
  if (S_ISFIFO(st.st_mode)) return "fifo";
  return "other";
}

}  // namespace hostilefs
