#pragma once
// Two members of one group, each a user account of its own, as the stations of an office often
// are: a piece of a test runs in a child process as one of them, with a mask such accounts have
// (022 for A, 077 for B: neither gives the group what the group rule gives it, so a file either
// makes serves the other only through that rule), on folders made the group's the usual ways
// (with the set-group mark, so new files take the folder's group, and without it). Only the superuser can change user: a test run by
// another user skips by name, unless it runs under CI (VIVUZ_CI set), where it fails.
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "support/unprivileged.h"

struct Member {
  const char* name;
  uid_t uid;
  gid_t own;    // the member's own group, the one a new file gets without the set-group mark
  mode_t mask;  // the member's file mask
};
inline constexpr gid_t kOfficeGroup = 47100;
inline constexpr Member kMemberA{"A", 47101, 47101, 022};
inline constexpr Member kMemberB{"B", 47102, 47102, 077};

#define REQUIRE_TWO_MEMBERS()                                                                      \
  do {                                                                                             \
    if (::geteuid() != 0) {                                                                        \
      if (std::getenv("VIVUZ_CI")) FAIL() << "two members of one group need the superuser to play"; \
      GTEST_SKIP() << "two members of one group need the superuser to play";                      \
    }                                                                                              \
  } while (0)

// Makes this process member `m`: the office group beside its own, its user id, its mask.
inline bool becomeMember(const Member& m) {
  const gid_t groups[] = {kOfficeGroup};
  if (::setgroups(1, groups) != 0 || ::setgid(m.own) != 0 || ::setuid(m.uid) != 0) return false;
  ::umask(m.mask);
  return true;
}

// What `fn` returned in a child process run as member `m` (a text starting with "!" when the
// child could not run it).
inline std::string asMember(const Member& m, const std::function<std::string()>& fn) {
  return inChildAs([&m] { return becomeMember(m); }, fn);
}

// Makes `root` and everything under it the office's: owned by the superuser and the group,
// folders 2770 (`setgid`) or 0770, files 0660; the folders above it let anyone pass.
inline void shareWithOffice(const std::filesystem::path& root, bool setgid) {
  namespace fs = std::filesystem;
  auto share = [setgid](const fs::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return;
    (void)!::chown(p.c_str(), 0, kOfficeGroup);
    ::chmod(p.c_str(), S_ISDIR(st.st_mode) ? (setgid ? 02770 : 0770) : 0660);
  };
  share(root);
  for (fs::recursive_directory_iterator it(root), end; it != end; ++it) share(it->path());
  for (fs::path up = root.parent_path(); !up.empty() && up != up.parent_path(); up = up.parent_path()) {
    struct stat st {};
    if (::stat(up.c_str(), &st) == 0 && !(st.st_mode & S_IXOTH)) ::chmod(up.c_str(), (st.st_mode & 07777) | 0001);
  }
}
