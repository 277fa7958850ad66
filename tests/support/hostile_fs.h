// Hostile file systems for the file-writing tests: things planted where the
// library will create a file, a child process that writes under a file-size
// limit, and a child that runs as an unprivileged user.
#ifndef TESTS_SUPPORT_HOSTILE_FS_H
#define TESTS_SUPPORT_HOSTILE_FS_H

#include <functional>
#include <string>

namespace hostilefs {

// One thing planted at a path; `make` returns false when it cannot be made
// here. `decoy` is a file elsewhere that a followed link would write into.
struct Plant {
  const char *what;
  std::function<bool(const std::string &path, const std::string &decoy)> make;
};
// A link to an existing file, a dangling link, a folder, a FIFO.
const Plant *HostilePlants(int *count);

// The exit status of fn run in a forked child (fn's return value), or -1
// when the child did not exit normally (it crashed or was killed).
int RunInChild(const std::function<int()> &fn);

// Runs fn in a child whose files may not grow past `bytes` (SIGXFSZ
// ignored, so a write past it fails with EFBIG).
int RunWithFileSizeLimit(long bytes, const std::function<int()> &fn);

// Runs fn in a child that cannot get a block of 256 MB or more: on 64-bit
// hosts a data limit 128 MB above what the process holds; on 32-bit targets
// (qemu-arm ignores resource limits for the guest) every free 256 MB of
// address space taken first. Under AddressSanitizer nothing is capped (its
// allocator refuses blocks by size only where a test asks it to). 110 when
// the cap cannot be set.
int RunWithMemoryCap(const std::function<int()> &fn);

// Runs fn in a child as an unprivileged user: the user itself when the test
// is not root, otherwise "nobody". Returns false and says why in *skip when
// there is no such user; *status is fn's exit status.
bool RunUnprivileged(const std::function<int()> &fn, int *status, std::string *skip);
// The numeric ids fn will run as (for chown of its folder), false as above.
bool UnprivilegedIds(unsigned *uid, unsigned *gid, std::string *skip);

// What is at a path without following a link: "file", "link", "folder",
// "fifo", "other" or "none".
std::string KindAt(const std::string &path);

}  // namespace hostilefs

#endif  // TESTS_SUPPORT_HOSTILE_FS_H
