// The id of a process that has ended, for tests of leftovers named after their
// writer's process.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korvath::testing {

inline pid_t ended_process() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

}  // namespace korvath::testing
