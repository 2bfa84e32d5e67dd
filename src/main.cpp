// The korvath executable: everything happens in the shell's run().
#include <malloc.h>

#include "shell/run.h"

int main(int argc, char** argv) {
  // glibc gives each thread that allocates its own arena (up to 8 per core), and a
  // line's batches are allocated on one thread and freed on another, so memory freed
  // under a flood stays held in many arenas and the peak grows with the flood's length.
  // Two arenas keep the peak flat at the same throughput (bench/README.md). Set before
  // any thread starts.
  mallopt(M_ARENA_MAX, 2);
  return korvath::shell::run(argc, argv);
}
