#pragma once
// A virtual X display (Xvfb, which tools/setup.sh installs) for a test of what only X11 has, such
// as the primary selection the middle button pastes: the offscreen platform the tests run on
// has none. The test runs again there, in a process of its own on the xcb platform (rerun.h).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "support/rerun.h"

// Runs the calling test again on a display of its own; its failing fails the calling test.
inline void expectPassesUnderX11() {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const std::string fd = std::to_string(ready[1]);
  std::string args[] = {"Xvfb", "-displayfd", fd, "-nolisten", "tcp", "-screen", "0", "1280x1024x24"};
  char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(), args[4].data(),
                  args[5].data(), args[6].data(), args[7].data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, ready[0]);
  pid_t server = -1;
  const int spawned = posix_spawnp(&server, "Xvfb", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(ready[1]);
  if (spawned != 0) {
    ::close(ready[0]);
    FAIL() << "Xvfb did not start (tools/setup.sh installs the package xvfb)";
  }
  // The server writes its display number when it takes connections.
  std::string display;
  char c;
  pollfd p{ready[0], POLLIN, 0};
  while (::poll(&p, 1, 20000) > 0 && ::read(ready[0], &c, 1) == 1 && c != '\n') display += c;
  ::close(ready[0]);
  if (!display.empty()) {
    const Rerun r = rerunThisTest({{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":" + display}});
    EXPECT_TRUE(r.passed) << r.output;
  }
  ::kill(server, SIGTERM);
  ::waitpid(server, nullptr, 0);
  EXPECT_FALSE(display.empty()) << "Xvfb named no display";
}
