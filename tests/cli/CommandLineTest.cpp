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
    const Case cases[] = {
        {{"--info", "a.jpg", "b.png"}, Command::Info, {"a.jpg", "b.png"}},
        {{"a.jpg", "--info", "b.png"}, Command::Info, {"a.jpg", "b.png"}},
        {{"--info", "--", "-dash.jpg", "--info"}, Command::Info, {"-dash.jpg", "--info"}},
        {{"--info", "-"}, Command::Info, {"-"}},
        {{"--info", "--info", "a.jpg"}, Command::Info, {"a.jpg"}},
        {{"--help"}, Command::Help, {}},
        {{"-h"}, Command::Help, {}},
        {{"--version"}, Command::Version, {}},
    };
    const ArgumentParser parser;
    for (const auto& c : cases) {
        const Invocation inv = parser.parse(c.args);
        EXPECT_EQ(inv.command, c.command) << c.args.join(' ').toStdString();
        EXPECT_EQ(inv.paths, c.paths) << c.args.join(' ').toStdString();
    }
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
        {{"a.jpg"}, "no command"},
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
    for (const auto& o : parser.options())
        EXPECT_TRUE(help.contains(QStringLiteral("--") + o.name)) << o.name.toStdString();
    for (const QString& line : help.split(QLatin1Char('\n')))
        EXPECT_LE(line.size(), 79) << line.toStdString();
}
