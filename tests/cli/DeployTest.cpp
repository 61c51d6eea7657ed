// The examples of deploy/ run here the way their engines run them: the Slurm
// array job's script once per task with the task's variables, the
// Kubernetes Indexed Job's command once per index with the manifest's
// environment, GNU parallel with three jobs at once. Each writes exactly the
// files, names and bytes, of one plain run of the whole list.
#include "CliSupport.h"
#include "engine/MixedPictures.h"
#include "orvane/settings/Presets.h"

#include "imaging/PictureIO.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace orvane;
using clitest::ProgramRun;
using clitest::runProgram;
using testsupport::TempDir;

namespace {

const QString kDeploy = QStringLiteral(ORVANE_SOURCE_DIR "/deploy");
const QString kSeed = QStringLiteral("4711");

// What the Job asks for, as JSON: completion mode, completions, and its container's
// command, arguments and environment.
const char* const kReadJob = R"(
import json, sys, yaml
job = yaml.safe_load(open(sys.argv[1]))
wanted = job['spec']
container = wanted['template']['spec']['containers'][0]
print(json.dumps({
    'kind': job['kind'],
    'completionMode': wanted.get('completionMode'),
    'completions': wanted['completions'],
    'command': container.get('command', []) + container.get('args', []),
    'env': {e['name']: e['value'] for e in container.get('env', [])},
}))
)";

class Deploy : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("ORVANE_HOME", home.path().toUtf8());
        // A shared folder whose path needs quoting.
        shared = dir.file("shared folder");
        photos = shared + "/photos";
        const char* const names[] = {"a.jpg", "b.png", "summer 2019/c.jpg", "summer 2019/d\xc3\xa9.tif",
                                     "2020/e.gif", "2020/deep/f.jpg", "g.jpg", "h.png"};
        unsigned seed = 1;
        for (const char* name : names) {
            const QString path = photos + "/" + QString::fromUtf8(name);
            const imaging::FileType type = path.endsWith("png")   ? imaging::FileType::PNG
                                           : path.endsWith("tif") ? imaging::FileType::TIFF
                                           : path.endsWith("gif") ? imaging::FileType::GIF
                                                                  : imaging::FileType::JPEG;
            ASSERT_TRUE(testsupport::writeBytes(
                path, imaging::encodePicture(testsupport::makePhotoLike(120, 80, seed++), {}, type)));
        }
        JobSettings web = defaultJobSettings();
        web.RsWidth = 64;
        web.RsHeight = 48;
        web.RenameChecked = true;
        web.RnMask = QStringLiteral("web_{filename}_###");
        web.StartNo = 100;
        web.WatermarkChecked = true;
        web.WmPosit = 0;  // random
        web.FontSize = 9;
        SavePreset(shared + "/web.set", web);
        // The list, made once, as the examples say.
        const ProgramRun find = runProgram("sh", {"-c", "find \"$1\" -type f -print0 > \"$2\"", "sh", photos,
                                                  shared + "/photos.list"});
        ASSERT_EQ(find.status, 0) << find.err.toStdString();
    }
    void TearDown() override { qunsetenv("ORVANE_HOME"); }

    // The variables every example takes its folders from, with the program
    // found on the PATH as it would be on a node.
    std::map<QString, QString> environment(const QString& out) const
    {
        QDir().mkpath(out);
        return {{"PHOTOS", photos},
                {"LIST", shared + "/photos.list"},
                {"PRESET", shared + "/web.set"},
                {"OUT", out},
                {"SEED", kSeed},
                {"PATH", QStringLiteral(ORVANE_BIN_DIR ":") + qEnvironmentVariable("PATH")}};
    }

    // The pictures written, as the JSON lines of the runs tell them.
    static int writtenInJson(const QString& lines)
    {
        int written = 0;
        for (const QString& line : lines.split('\n', Qt::SkipEmptyParts)) {
            const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
            EXPECT_FALSE(o.isEmpty()) << line.toStdString();
            if (o["type"].toString() == "summary")
                written += o["written"].toInt();
        }
        return written;
    }

    std::map<QString, QByteArray> plainRun()
    {
        const QString out = dir.file("plain");
        QDir().mkpath(out);
        const ProgramRun r = clitest::orvaneBatch({"--preset-file", shared + "/web.set", "--files-from",
                                                   shared + "/photos.list", "--null", "--base", photos, "--seed", kSeed,
                                                   "--no-log", "-q", "-o", out});
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, "8 written, 0 failed, 0 skipped\n");
        return batchtest::filesBelow(out);
    }

    TempDir dir, home;
    QString shared, photos;
};

} // namespace

TEST_F(Deploy, TheSlurmArrayJobWritesWhatOneRunWrites)
{
    const auto expected = plainRun();
    ASSERT_EQ(expected.size(), 8u);
    const QString out = dir.file("slurm");
    // An array numbered from 1 (--array=1-4): the script counts from its first task.
    QString lines;
    for (int task = 1; task <= 4; ++task) {
        std::map<QString, QString> env = environment(out);
        env.erase("SEED");  // the array's job id seeds every task alike
        env.insert({{"SLURM_ARRAY_TASK_ID", QString::number(task)},
                    {"SLURM_ARRAY_TASK_MIN", "1"},
                    {"SLURM_ARRAY_TASK_COUNT", "4"},
                    {"SLURM_ARRAY_JOB_ID", kSeed},
                    {"SLURM_CPUS_PER_TASK", "2"}});
        const ProgramRun r = runProgram("bash", {kDeploy + "/slurm/orvane-batch.sbatch"}, env);
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        lines += r.out;
    }
    EXPECT_EQ(writtenInJson(lines), 8);
    EXPECT_TRUE(batchtest::filesBelow(out) == expected);
}

TEST_F(Deploy, TheKubernetesIndexedJobWritesWhatOneRunWrites)
{
    const auto expected = plainRun();
    const ProgramRun read = runProgram("python3", {"-c", kReadJob, kDeploy + "/kubernetes/orvane-batch-job.yaml"});
    ASSERT_EQ(read.status, 0) << read.err.toStdString();
    const QJsonObject job = QJsonDocument::fromJson(read.out.toUtf8()).object();
    EXPECT_EQ(job["kind"].toString(), "Job");
    EXPECT_EQ(job["completionMode"].toString(), "Indexed");
    const int completions = job["completions"].toInt();
    const QJsonObject manifestEnv = job["env"].toObject();
    EXPECT_EQ(manifestEnv["SHARES"].toString().toInt(), completions) << "one share for every index";
    QStringList command;
    for (const QJsonValue& v : job["command"].toArray())
        command << v.toString();
    ASSERT_GE(command.size(), 2);

    const QString out = dir.file("kubernetes");
    QString lines;
    for (int index = 0; index < completions; ++index) {
        // The pod's environment: the manifest's, with the test's folders, and the index.
        std::map<QString, QString> env;
        for (auto it = manifestEnv.begin(); it != manifestEnv.end(); ++it)
            env[it.key()] = it.value().toString();
        for (const auto& [name, value] : environment(out))
            env[name] = value;
        env["JOB_COMPLETION_INDEX"] = QString::number(index);
        const ProgramRun r = runProgram(command[0], command.mid(1), env);
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        lines += r.out;
    }
    EXPECT_EQ(writtenInJson(lines), 8);
    EXPECT_TRUE(batchtest::filesBelow(out) == expected);
}

TEST_F(Deploy, GnuParallelWithThreeJobsWritesWhatOneRunWrites)
{
    if (!testsupport::haveTool("parallel"))
        GTEST_SKIP() << "no GNU parallel";
    const auto expected = plainRun();
    const QString out = dir.file("parallel");
    std::map<QString, QString> env = environment(out);
    env.insert({{"SHARES", "5"}, {"JOBS", "3"}});
    const ProgramRun r = runProgram("bash", {kDeploy + "/parallel/orvane-parallel.sh"}, env);
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(writtenInJson(r.out), 8);
    EXPECT_TRUE(batchtest::filesBelow(out) == expected);
}

TEST(DeployFiles, TheManifestAndTheScriptsAreWellFormed)
{
    if (!testsupport::haveTool("yamllint"))
        GTEST_SKIP() << "no yamllint";
    const ProgramRun yaml = runProgram("yamllint", {"--strict", kDeploy + "/kubernetes/orvane-batch-job.yaml"});
    EXPECT_EQ(yaml.status, 0) << yaml.out.toStdString();
    for (const char* script : {"/slurm/orvane-batch.sbatch", "/parallel/orvane-parallel.sh"}) {
        const ProgramRun syntax = runProgram("bash", {"-n", kDeploy + script});
        EXPECT_EQ(syntax.status, 0) << script << ": " << syntax.err.toStdString();
        if (testsupport::haveTool("shellcheck")) {
            const ProgramRun lint = runProgram("shellcheck", {kDeploy + script});
            EXPECT_EQ(lint.status, 0) << script << ": " << lint.out.toStdString();
        }
    }
}
