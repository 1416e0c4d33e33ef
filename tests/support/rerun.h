#pragma once
// Runs the test that calls it once more, alone, in a new process of its test program with some
// environment variables set: for what a process cannot change once its application object runs
// (the fonts its font configuration gives, the window system). The new process knows it is a
// rerun (isRerun()), so a test that reruns itself runs its own checks there and no rerun.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

inline bool isRerun() { return std::getenv("VIVUZ_RERUN") != nullptr; }

struct Rerun {
  bool passed = false;
  std::string output;  // what the rerun printed, or why it could not run
};

// The calling test in a new process with `env` set (each NAME to its value) beside the rest of
// this process's environment; the rerun is ended after `seconds`.
inline Rerun rerunThisTest(const std::vector<std::pair<std::string, std::string>>& env, int seconds = 120) {
  Rerun r;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  if (!info) {
    r.output = "no test is running";
    return r;
  }
  std::vector<std::string> args = {"/proc/self/exe",
                                   std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name()};
  std::vector<std::string> vars = {"VIVUZ_RERUN=1"};
  for (const auto& [name, value] : env) vars.push_back(name + "=" + value);
  for (char** e = environ; *e; ++e) {
    const std::string var(*e);
    const std::string name = var.substr(0, var.find('='));
    bool set = name == "VIVUZ_RERUN";
    for (const auto& given : env) set = set || given.first == name;
    if (!set) vars.push_back(var);
  }
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);

  int out[2];
  if (::pipe(out) != 0) {
    r.output = "no pipe";
    return r;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    r.output = std::string("the rerun did not start: ") + std::strerror(spawned);
    return r;
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  bool late = false;
  char buf[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      late = true;
      ::kill(pid, SIGKILL);
      break;
    }
    pollfd p{out[0], POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    const ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    r.output.append(buf, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (late) r.output += "\n(the rerun was ended after " + std::to_string(seconds) + " s)";
  r.passed = !late && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
             r.output.find("[  PASSED  ] 1 test.") != std::string::npos;
  return r;
}
