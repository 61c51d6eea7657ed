#pragma once
#include <QString>

namespace orvane {

// The folder of the running program with a trailing separator, or the folder
// named by the environment variable ORVANE_HOME (portable installs, tests).
// Setup.ini, Log.dat, the preview files and Data/ live there.
QString ProgramFolder();

// The path with a trailing separator; an empty path yields the separator alone.
QString AddTrailingBackslash(const QString& path);

} // namespace orvane
