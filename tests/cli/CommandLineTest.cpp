/*
 * Checks how ArgumentParser turns an argument list into an Invocation, directly and without
 * starting a process. Tables of cases cover accepted and refused command lines, and the other
 * tests look at option values and the help text. Failures name the arguments or line concerned,
 * since many cases share one test.
 */
#include "orvane/cli/CommandLine.h"

#include <gtest/gtest.h>

using namespace orvane::cli;

TEST(CommandLine, ParsesCommandsAndPaths)
{
    struct Case {
        QStringList args;
        Command command;
        QStringList paths;
    };
    // After "--" everything is a path, so the second "--info" in the third case is a file name. A
    // lone "-" is a path as well, and a command may be repeated or stand between paths.
    const Case cases[] = {
        {{"--info", "a.jpg", "b.png"}, Command::Info, {"a.jpg", "b.png"}},
        {{"a.jpg", "--info", "b.png"}, Command::Info, {"a.jpg", "b.png"}},
        {{"--info", "--", "-dash.jpg", "--info"}, Command::Info, {"-dash.jpg", "--info"}},
        {{"--info", "-"}, Command::Info, {"-"}},
        {{"--info", "--info", "a.jpg"}, Command::Info, {"a.jpg"}},
        {{"--help"}, Command::Help, {}},
        {{"-h"}, Command::Help, {}},
        {{"--version"}, Command::Version, {}},
        {{"a.jpg", "-o", "out", "photos"}, Command::Process, {"a.jpg", "photos"}},
        {{"-r", "--set", "RsWidth=800", "--set=StartNo=3", "photos"}, Command::Process, {"photos"}},
        // A list alone is enough to process; "-" is its value, not a path.
        {{"--files-from", "-", "-0", "--json"}, Command::Process, {}},
        {{"-n", "--shard", "2/3", "--files-from=list", "a.jpg"}, Command::Process, {"a.jpg"}},
    };
    const ArgumentParser parser;
    for (const auto& c : cases) {
        const Invocation inv = parser.parse(c.args);
        EXPECT_EQ(inv.command, c.command) << c.args.join(' ').toStdString();
        EXPECT_EQ(inv.paths, c.paths) << c.args.join(' ').toStdString();
    }
}

TEST(CommandLine, KeepsOptionValuesInOrder)
{
    const Invocation inv =
        ArgumentParser().parse({"-r", "--set", "RsWidth=800", "--set=StartNo=3", "-o", "a", "--output", "b", "x"});
    // Options are looked up by their long name without dashes, whichever form was typed: "-r"
    // answers to "recursive" and "-o" to "output".
    EXPECT_TRUE(inv.has("recursive"));
    EXPECT_FALSE(inv.has("quiet"));
    EXPECT_EQ(inv.allValues("set"), (QStringList{"RsWidth=800", "StartNo=3"}));
    EXPECT_EQ(inv.value("output"), QStringLiteral("b"));  // the last one counts
    EXPECT_EQ(inv.value("mask", "*.*"), QStringLiteral("*.*"));
}

TEST(CommandLine, RefusesWhatItCannotMakeSenseOf)
{
    struct Case {
        QStringList args;
        const char* message; // a part of the message
    };
    const Case cases[] = {
        {{}, "nothing to do"},
        {{"--info"}, "needs at least one path"},
        {{"--info", "--"}, "needs at least one path"},
        {{"-q"}, "no pictures or folders"},
        {{"--json", "--null"}, "no pictures or folders"},
        {{"--info", "-r", "a.jpg"}, "does not go with --info"},
        {{"--set"}, "needs a value"},
        {{"--bogus", "a.jpg"}, "unknown option \"--bogus\""},
        {{"-x"}, "unknown option \"-x\""},
        {{"-hv"}, "unknown option"},
        {{"--info=yes", "a.jpg"}, "takes no value"},
        {{"--info", "--help"}, "cannot be used together"},
    };
    const ArgumentParser parser;
    for (const auto& c : cases) {
        try {
            parser.parse(c.args);
            // Reached only when parse() did not throw. ADD_FAILURE records this without leaving
            // the test, so the remaining cases still run.
            ADD_FAILURE() << "accepted: " << c.args.join(' ').toStdString();
        } catch (const UsageError& e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(c.message)))
                << c.args.join(' ').toStdString() << ": " << e.what();
        }
    }
}

TEST(CommandLine, HelpListsEveryOptionWithinEightyColumns)
{
    const ArgumentParser parser;
    const QString help = parser.helpText();
    // Walks the parser's own list, so an option added later is checked without a change here.
    for (const auto& o : parser.options())
        EXPECT_TRUE(help.contains(QStringLiteral("--") + o.name)) << o.name.toStdString();
    for (const QString& line : help.split(QLatin1Char('\n')))
        EXPECT_LE(line.size(), 79) << line.toStdString();
}
