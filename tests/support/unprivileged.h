#pragma once
// Runs a piece of a test in a child process as another user. The superuser may read and write
// any file whatever its permissions say, so a test of what a file's or a folder's permissions
// forbid runs there as the user "nobody"; an ordinary user runs it as itself.
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

// What `fn` returned in a child process that `become` made another user first, or a text
// starting with "!" when the child could not run it.
inline std::string inChildAs(const std::function<bool()>& become, const std::function<std::string()>& fn) {
  int out[2];
  if (::pipe(out) != 0) return "!pipe";
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    const std::string result = become() ? fn() : "!setuid";
    std::size_t done = 0;
    while (done < result.size()) {
      ssize_t w = ::write(out[1], result.data() + done, result.size() - done);
      if (w <= 0) break;
      done += static_cast<std::size_t>(w);
    }
    ::_exit(0);
  }
  ::close(out[1]);
  if (pid < 0) {
    ::close(out[0]);
    return "!fork";
  }
  std::string result;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(out[0], buf, sizeof buf)) > 0) result.append(buf, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status)) return "!child ended abnormally";
  return result;
}

// What `fn` returned in the child, or a text starting with "!" when the child could not run it.
inline std::string asOrdinaryUser(const std::function<std::string()>& fn) {
  return inChildAs(
      [] { return ::geteuid() != 0 || (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0); },
      fn);
}
