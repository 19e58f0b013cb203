#pragma once

#include <QString>

// The GUI's own options, read before any window or display is needed.
// Returns -1 when the program should start, otherwise the exit status after
// printing the help, the version or the mistake. A FILE named on the command
// line comes back in `file`, to be opened in the composer.
int handleCommandLine(int argc, char *argv[], QString *file);
