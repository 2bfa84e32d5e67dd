// The korvath executable: everything happens in the shell's run().
#include "shell/run.h"

int main(int argc, char** argv) { return korvath::shell::run(argc, argv); }
