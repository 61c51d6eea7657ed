/*
 * Checks that the long time format shows seconds and no zone in three locales, and that the log
 * stamp ends in that format except at midnight, when only the short date remains.
 */
#include "orvane/engine/ProcessingLog.h"
#include "orvane/engine/RegionalFormats.h"

#include <gtest/gtest.h>

using namespace orvane;

TEST(RegionalFormats, LongTimeHasSecondsButNoZone)
{
    const QTime t(14, 2, 11);
    struct Case {
        QLocale locale;
        const char* expected;
    };
    const Case cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "2:02:11 PM"},
        {QLocale(QLocale::German, QLocale::Germany), "14:02:11"},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "14:02:11"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.locale.toString(t, LongTimeFormat(c.locale)), QString::fromUtf8(c.expected))
            << c.locale.name().toStdString();
}

TEST(RegionalFormats, LogTimeStampLeavesOutMidnight)
{
    // The expected texts are built from the system locale, so they follow the regional settings of
    // the machine that runs the test.
    QLocale::setDefault(QLocale::system());
    const QDateTime noon(QDate(2024, 5, 3), QTime(14, 2, 11));
    const QString text = LogTimeStamp(noon);
    EXPECT_TRUE(text.endsWith(QLocale::system().toString(QTime(14, 2, 11), LongTimeFormat(QLocale::system()))));
    EXPECT_EQ(LogTimeStamp(QDateTime(QDate(2024, 5, 3), QTime(0, 0))),
              QLocale::system().toString(QDate(2024, 5, 3), QLocale::ShortFormat));
}
