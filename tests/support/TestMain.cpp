#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QtGlobal>
#ifdef ORVANE_TEST_WIDGETS
#include <QApplication>
using TestApp = QApplication;
#else
#include <QGuiApplication>
using TestApp = QGuiApplication;
#endif

namespace {

// The programs' folders of the build tree are what the install ships: a test
// that forgets to give the programs a user folder of its own (ORVANE_HOME)
// makes its Setup.ini, Log.dat, preview files or presets there, where they
// outlive the test and leak into the next. This check names such files when
// the tests of the process are done.
class BuildFoldersStayClean : public ::testing::Environment {
public:
    void SetUp() override { m_before = userFiles(); }

    void TearDown() override
    {
        const QMap<QString, QString> after = userFiles();
        QStringList made;
        for (auto it = after.cbegin(); it != after.cend(); ++it)
            if (m_before.value(it.key()) != it.value())
                made << it.key();
        EXPECT_TRUE(made.isEmpty()) << "written into a program folder of the build (give the test a user folder, "
                                       "ORVANE_HOME): "
                                    << made.join(QStringLiteral(", ")).toStdString();
    }

private:
    // Path -> size and time of the user's files in the folders the programs
    // and the test executables run from.
    static QMap<QString, QString> userFiles()
    {
        QMap<QString, QString> files;
        QStringList folders{QCoreApplication::applicationDirPath()};
#ifdef ORVANE_BIN_DIR
        folders << QStringLiteral(ORVANE_BIN_DIR);
#endif
        const QStringList names{QStringLiteral("Setup.ini"), QStringLiteral("Log.dat"), QStringLiteral("Temp.*")};
        for (const QString& folder : folders) {
            QFileInfoList found = QDir(folder).entryInfoList(names, QDir::Files | QDir::Hidden);
            found += QDir(folder + QStringLiteral("/Data")).entryInfoList({QStringLiteral("*.set")}, QDir::Files);
            for (const QFileInfo& f : found)
                files.insert(f.absoluteFilePath(), QStringLiteral("%1 %2").arg(f.size()).arg(
                                                       f.lastModified().toMSecsSinceEpoch()));
        }
        return files;
    }

    QMap<QString, QString> m_before;
};

} // namespace

int main(int argc, char** argv)
{
    // Tests never need a real display; fonts and painting work offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    TestApp app(argc, argv);
    ::testing::AddGlobalTestEnvironment(new BuildFoldersStayClean);
    return RUN_ALL_TESTS();
}
