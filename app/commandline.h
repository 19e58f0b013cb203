#pragma once

#include <QStringList>

// The GUI's own options, read before any window or display is needed.
// Returns -1 when the program should start, otherwise the exit status after
// printing the help, the version or the mistake. The FILEs named on the
// command line come back in `files`: the first opens in the composer (a file
// manager's "Open with" can pass several).
int handleCommandLine(int argc, char *argv[], QStringList *files);
