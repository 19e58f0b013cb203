#pragma once

// The GUI's own options, read before any window or display is needed.
// Returns -1 when the program should start, otherwise the exit status after
// printing the help, the version or the mistake.
int handleCommandLine(int argc, char *argv[]);
