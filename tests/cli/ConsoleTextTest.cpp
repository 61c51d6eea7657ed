#include "orvane/cli/ConsoleText.h"

#include <gtest/gtest.h>

using orvane::cli::EscapedForTerminal;

// Names are shown as ls -b shows them; a character outside the first plane
// stays whole beside an escaped one.
TEST(ConsoleText, EscapesWhatATerminalWouldObeyAndKeepsTheRest)
{
    struct Case {
        QString text;
        QString shown;
    };
    const QString smile = QString::fromUtf8("\xf0\x9f\x98\x80");
    const Case cases[] = {
        {QStringLiteral("plain name.jpg"), QStringLiteral("plain name.jpg")},
        {smile + QStringLiteral(".jpg"), smile + QStringLiteral(".jpg")},
        {QStringLiteral("tab\there\\"), QStringLiteral("tab\\there\\\\")},
        {smile + QStringLiteral("\t") + smile, smile + QStringLiteral("\\t") + smile},
        {QStringLiteral("esc\x1b[1m"), QStringLiteral("esc\\033[1m")},
        {QStringLiteral("caf") + QChar(0xDCE9) + QStringLiteral("\n"), QStringLiteral("caf\\351\\n")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EscapedForTerminal(c.text).toStdString(), c.shown.toStdString());
}
