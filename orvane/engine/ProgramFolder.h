#pragma once
#include <QString>

namespace orvane {

// The folder of the running program with a trailing separator, or the folder
// named by the environment variable ORVANE_HOME (portable installs, tests).
// What the user makes lives there: Setup.ini, Log.dat, the preview files and
// the presets in Data/.
QString ProgramFolder();

// The folder of the running program with a trailing separator, whatever
// ORVANE_HOME says: what comes with the program lies there (lumifix,
// help.html, Logo.bmp, the pictures of Data/).
QString ShippedFolder();

// The path with a trailing separator; an empty path yields the separator alone.
QString AddTrailingBackslash(const QString& path);

} // namespace orvane
