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

} // namespace orvane::cli
