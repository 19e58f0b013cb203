#pragma once

#include <QString>

// The folder that holds the program's data files. The program has always kept
// them beside the executable; an installed (read-only) copy falls back to the
// per-user data folder, and QUORVANE_HOME overrides both (tests use it).
namespace AppFolder {

QString path();
// The data file `name` inside the application folder.
QString filePath(const QString &name);

} // namespace AppFolder

// True when `folder` + `name` names an existing ordinary file (not a folder,
// not a hidden file).
bool PathExists(const QString &folder, const QString &name);
