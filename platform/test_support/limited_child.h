// Running a piece of a test in a child process under a resource limit: a
// full disk's or a small memory's stand-in that leaves the test's own
// process and the machine alone.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>

namespace malvexa::testing {

// The code a child exits with when its limit could not be set.
inline constexpr int kLimitNotSet = 125;

// Runs `body` in a child process whose `resource` (RLIMIT_FSIZE, RLIMIT_AS)
// is limited to `limit` (no limit when 0); a write past a file size limit
// fails instead of ending the process. Returns the child's exit code (body's
// result, or kLimitNotSet), 128 + the signal's number when a signal ended
// it, or -1 when there was no child.
inline int ExitCodeUnderLimit(int resource, rlim_t limit,
                              const std::function<int()> &body) {
  const pid_t child = fork();
  if (child < 0)
    return -1;
  if (child == 0) {
    if (limit > 0) {
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit both{limit, limit};
      if (setrlimit(resource, &both) != 0)
        _exit(kLimitNotSet);
    }
    _exit(body()); // the child never returns into the test runner
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child)
    return -1;
  if (WIFSIGNALED(status))
    return 128 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace malvexa::testing
