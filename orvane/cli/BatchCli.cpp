/*
 * Turns an argument list into output and an exit status: the arguments are parsed first, then the
 * chosen command either prints its text here or is handed to runInfo or runProcess. A UsageError
 * from parsing ends here as a message on err, so it does not reach the caller.
 */
#include "BatchCli.h"

#include "CommandLine.h"
#include "InfoCommand.h"
#include "ProcessCommand.h"

namespace orvane::cli {

int runCommandLine(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    return runCommandLine(arguments, out, err, ProcessEnvironment{});
}

bool needsGuiApplication(const QStringList& arguments)
{
    // A command line that fails to parse counts as not drawing; runCommandLine parses the same
    // arguments again and reports the error.
    try {
        return ArgumentParser().parse(arguments).command == Command::Process;
    } catch (const UsageError&) {
        return false;
    }
}

int runCommandLine(const QStringList& arguments, QTextStream& out, QTextStream& err, const ProcessEnvironment& env)
{
    const ArgumentParser parser;
    Invocation invocation;
    try {
        invocation = parser.parse(arguments);
    } catch (const UsageError& e) {
        err << "orvane-batch: " << e.message() << '\n'
            << parser.synopsis() << "Try 'orvane-batch --help' for more information.\n";
        err.flush();
        return ExitUsage;
    }
    switch (invocation.command) {
    case Command::Help:
        out << parser.helpText();
        out.flush();
        return ExitOk;
    case Command::Version:
        out << "orvane-batch " << ORVANE_VERSION << '\n';
        out.flush();
        return ExitOk;
    case Command::Info:
        // Every nonzero result becomes ExitFailure.
        return runInfo(invocation.paths, out, err) == 0 ? ExitOk : ExitFailure;
    case Command::Process:
        return runProcess(invocation, out, err, env);
    }
    return ExitUsage;
}

} // namespace orvane::cli
