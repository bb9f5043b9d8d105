// The end of a host process on Linux while the task is inside a host callback that goes on
// calling the library or the loader: the exit stops the task and waits for it outside the
// loader's lock, refuses for good every init, start and bind made meanwhile (they would
// undo the stop, and the exit would wait for good), and the process ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/client_fixture.h"

namespace tarvik_test {
namespace {

using namespace std::chrono_literals;

// The host's standard output and how it ended: its exit code, or -1 after a hang.
struct HostRun {
  std::string output;
  int exit_code = -1;
};

HostRun run_exiting_host(const std::string& folder, const char* mode) {
  HostRun run;
  // The host's environment, made before the fork: the child only calls async-signal-safe
  // functions. The host ends without a release, on purpose: what the library still holds
  // then is no leak to report.
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (std::strncmp(*variable, "ASAN_OPTIONS=", 13) != 0) variables.emplace_back(*variable);
  }
  const char* asan = std::getenv("ASAN_OPTIONS");
  variables.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") + ":detect_leaks=0");
  std::vector<char*> environment;
  for (std::string& variable : variables) environment.push_back(variable.data());
  environment.push_back(nullptr);
  const std::string program = TARVIK_EXITING_HOST;
  std::vector<std::string> arguments = {program, TARVIK_HARNESS_LIBRARY, folder, mode, TARVIK_PRODUCTION_LIBRARY};
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  int out[2];
  if (pipe(out) != 0) return run;
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execve(program.c_str(), argv.data(), environment.data());
    _exit(127);
  }
  close(out[1]);
  const auto end = std::chrono::steady_clock::now() + 60s;
  int status = 0;
  pid_t ended = 0;
  while ((ended = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(10ms);
  }
  if (ended == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  } else if (WIFEXITED(status)) {
    run.exit_code = WEXITSTATUS(status);
  }
  char buffer[4096];
  ssize_t got = 0;
  while ((got = read(out[0], buffer, sizeof buffer)) > 0) run.output.append(buffer, static_cast<size_t>(got));
  close(out[0]);
  return run;
}

class ProcessExitTest : public ClientEnvironment {};

TEST_F(ProcessExitTest, ExitRefusesInitStartAndBindFromTheTasksCallbackAndEnds) {
  primary->store().add_message(0, MessageElement("5200000001"));
  const HostRun run = run_exiting_host(data.path(), "calls");
  ASSERT_NE(run.exit_code, -1) << "the host process hung at its end; it printed:\n" << run.output;
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("during the exit: initSDK=-1 startTimeTask=101 bindToken=-1\n"), std::string::npos)
      << run.output;
}

TEST_F(ProcessExitTest, ExitEndsWhileTheTasksCallbackLoadsAPlugin) {
  primary->store().add_message(0, MessageElement("5200000002"));
  const HostRun run = run_exiting_host(data.path(), "plugin");
  ASSERT_NE(run.exit_code, -1) << "the host process hung at its end; it printed:\n" << run.output;
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("plugin loaded during the exit\n"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace tarvik_test
