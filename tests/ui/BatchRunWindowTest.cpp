// The batch run as the window does it: the processing log kept to its size,
// the replace question asked again for a file the run has just written, and
// the Rename page warning of a template that names every picture alike.
#include "MainTestSupport.h"

#include "orvane/engine/ProcessingLog.h"
#include "orvane/ui/BatchController.h"
#include "orvane/ui/uReplace.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace orvane;
using namespace maintest;

namespace {

void startRun(TfrmMain& w)
{
    w.ActShowOutput->trigger();
    w.ActStart->trigger();
    ASSERT_TRUE(w.batchController()->waitForFinished(60000));
}

} // namespace

class BatchRunWindow : public MainTest {};

TEST_F(BatchRunWindow, TheWindowKeepsLogDatToItsSizeLimit)
{
    // An old log of 100 records of some 100 characters each.
    TJvLogFile old;
    old.setFileName(home.file(QStringLiteral("Log.dat")));
    for (int i = 0; i < 100; ++i)
        old.AddRecord(QStringLiteral("1/2/2024 10:00:00"), QStringLiteral("Process"),
                      QStringLiteral("/old/%1/").arg(i) + QString(70, QLatin1Char('p')) + QStringLiteral(".jpg"));
    old.SaveToFile(old.FileName());
    ASSERT_GT(testsupport::readBytes(old.FileName()).size(), 2 * qsizetype(kProcessingLogSizeLimit));

    const QString a = photo(QStringLiteral("a.jpg"));
    {
        auto w = openWindow();
        EXPECT_EQ(w->logFile().SizeLimit(), kProcessingLogSizeLimit);
        w->DropFilesDrop({a});
        startRun(*w);
    }
    const QByteArray log = testsupport::readBytes(home.file(QStringLiteral("Log.dat")));
    // Trimmed to the newest records that reach the limit; the run's is the last.
    EXPECT_LT(log.size(), qsizetype(kProcessingLogSizeLimit) + 120);
    EXPECT_GE(log.size(), qsizetype(kProcessingLogSizeLimit));
    EXPECT_TRUE(log.endsWith((QStringLiteral(">") + outputFolder + QStringLiteral("/a.jpg\r\n")).toUtf8()));
}

TEST_F(BatchRunWindow, AFileThisRunWroteIsAskedAboutAgainWhateverReplaceAllSaid)
{
    const QString a = photo(QStringLiteral("a.jpg"), 160, 120, 1);
    const QString b = photo(QStringLiteral("b.jpg"), 200, 100, 2);
    writePreset(QStringLiteral("Default(640x480)"), [](JobSettings& s) {
        s.ResizeChecked = false;
        s.RenameChecked = true;
        s.RnMask = QStringLiteral("photo");
    });
    ASSERT_TRUE(testsupport::writeBytes(outputFolder + QStringLiteral("/photo.jpg"), "there before the run"));
    auto w = openWindow();
    w->DropFilesDrop({a, b});

    QStringList shownSources;
    QStringList writtenByLines;  // empty where the line is hidden
    QList<bool> replaceAllOffered;
    const auto note = [&](TfrmReplace* replace) {
        shownSources << replace->plWithName->text();
        writtenByLines << (replace->lbWrittenBy->isVisible() ? replace->lbWrittenBy->text() : QString());
        replaceAllOffered << replace->btnReplaceAll->isEnabled();
    };
    // Replace All for the file from before the run; the file a.jpg has just
    // become is asked about again, saying so, and replaced.
    whenModal([&](QWidget* first) {
        auto* replace = qobject_cast<TfrmReplace*>(first);
        ASSERT_NE(replace, nullptr);
        note(replace);
        whenModal([&](QWidget* second) {
            auto* again = qobject_cast<TfrmReplace*>(second);
            ASSERT_NE(again, nullptr);
            note(again);
            QTest::mouseClick(again->btnReplace, Qt::LeftButton);
        });
        QTest::mouseClick(replace->btnReplaceAll, Qt::LeftButton);
    });
    startRun(*w);
    EXPECT_EQ(shownSources, (QStringList{a, b}));
    EXPECT_EQ(writtenByLines, (QStringList{QString(), QStringLiteral("Already written in this run, from ") + a}));
    EXPECT_EQ(replaceAllOffered, (QList<bool>{true, false}));
    EXPECT_EQ(imaging::readPicture(outputFolder + QStringLiteral("/photo.jpg")).image.size(), QSize(200, 100));
}

TEST_F(BatchRunWindow, TheRenamePageWarnsOfATemplateThatNamesEveryPictureAlike)
{
    const QString a = photo(QStringLiteral("a.jpg")), b = photo(QStringLiteral("b.jpg"));
    auto w = openWindow();
    w->DropFilesDrop({a});
    w->ActShowRename->trigger();
    TRenamePage& page = *w->spRename;
    struct Case {
        const char* mask;
        bool warned;
    };
    const Case cases[] = {{"photo", true}, {"photo_#", false}, {"{filename}_web", false}, {"{DATE:YYYYMMDD}", true}};
    // One picture cannot meet another.
    page.edtRnMask->setText(QStringLiteral("photo"));
    EXPECT_FALSE(page.lbRnWarning->isVisibleTo(&page));
    w->DropFilesDrop({b});
    for (const Case& c : cases) {
        page.edtRnMask->setText(QString::fromLatin1(c.mask));
        EXPECT_EQ(page.lbRnWarning->isVisibleTo(&page), c.warned) << c.mask;
    }
    prompts.confirmAnswers = {true};
    w->ActRemoveAll->trigger();
    EXPECT_FALSE(page.lbRnWarning->isVisibleTo(&page));
}
