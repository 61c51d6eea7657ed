#pragma once
#include <QStringList>
#include <QTextStream>

namespace orvane::cli {

// Exit statuses of orvane-batch.
enum ExitStatus { ExitOk = 0, ExitFailure = 1, ExitUsage = 2 };

// Runs the command line (arguments without the program name), writing to the
// two streams, and returns the exit status. Everything but the process set-up
// lives here, so tests drive it in process.
int runCommandLine(const QStringList& arguments, QTextStream& out, QTextStream& err);

struct ProcessEnvironment;
// The same with the console's means to ask and to be interrupted.
int runCommandLine(const QStringList& arguments, QTextStream& out, QTextStream& err, const ProcessEnvironment& env);

// True when the command line will draw (process pictures), so the program
// needs a GUI application for fonts; --info, --help and --version do not.
bool needsGuiApplication(const QStringList& arguments);

} // namespace orvane::cli
