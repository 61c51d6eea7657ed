/*
 * Carries out a processing run, or its dry run, from a parsed command line. runProcess first
 * settles every option, the preset and the list of pictures, and refuses bad usage before any
 * picture is touched. A dry run then prints the plan and ends; a real run loads the logo, opens
 * the log and hands the list to RunBatch. RunBatch calls back into ConsoleFrontEnd for settings,
 * output lines, replace questions and log records. The front end keeps its own copy of the
 * settings, and comparing its StartNo with the original afterwards shows whether the preset needs
 * updating.
 */
#include "ProcessCommand.h"

#include "BatchCli.h"
#include "ConsoleText.h"
#include "JsonText.h"
#include "orvane/engine/BatchRun.h"
#include "orvane/engine/FindFiles.h"
#include "orvane/engine/ProcessingLog.h"
#include "orvane/engine/ProgramFolder.h"
#include "orvane/engine/RunPlan.h"
#include "orvane/engine/Watermark.h"
#include "orvane/settings/AppSettings.h"
#include "orvane/settings/IniFile.h"
#include "orvane/settings/Presets.h"

#include "imaging/FileSystem.h"
#include "imaging/FormatRegistry.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <cstdint>
#include <optional>

namespace orvane::cli {

namespace {

// Only Ask can lead to a question on the console; the other three answer every replace question at
// once.
enum class OnExists { Ask, Replace, Skip, Cancel };

// The console front end of a run.
class ConsoleFrontEnd : public BatchObserver {
public:
    // The streams, the environment and the source list are kept as references and the log as a
    // plain pointer, so all of them must outlive this object. The settings are a copy, which the
    // run may change without touching the caller's.
    ConsoleFrontEnd(JobSettings settings, QTextStream& out, QTextStream& err, OnExists onExists, bool quiet,
                    bool json, TJvLogFile* log, std::shared_ptr<const LogoPicture> logo,
                    const ProcessEnvironment& env, const QStringList& sources, std::optional<std::uint32_t> seed)
        : m_settings(std::move(settings)), m_out(out), m_err(err), m_onExists(onExists), m_quiet(quiet),
          m_json(json), m_log(log), m_logo(std::move(logo)), m_env(env), m_sources(sources), m_seed(seed)
    {
    }

    // The settings as the run has left them, with any raised StartNo.
    const JobSettings& settings() const { return m_settings; }

    JobSettings currentSettings() override { return m_settings; }
    // Changes made by the run go into the copy that currentSettings() hands out, so later calls
    // see them.
    void startNoRaised(int n) override { m_settings.StartNo = n; }
    void filterSetToNone() override { m_settings.Filter = 0; }
    std::shared_ptr<const LogoPicture> logo() override { return m_logo; }
    // A given seed is returned on every call, which makes the run repeatable; without one the base
    // class chooses.
    std::uint32_t randomSeed() override { return m_seed ? *m_seed : BatchObserver::randomSeed(); }
    void runStarted() override {}
    int lineCount() override { return m_lines; }
    void clearLines() override { m_lines = 0; }
    void addLine(const QString& line) override
    {
        // Lines are counted even when they are not printed, so lineCount() gives the engine the
        // same answer with --quiet or --json as without.
        ++m_lines;
        if (m_quiet || m_json)
            return;
        m_out << EscapedForTerminal(line) << '\n';
        m_out.flush();
    }
    void pictureDone(const PictureOutcome& outcome) override
    {
        // JSON is tested before quiet, so with --json each outcome reported here is printed even
        // when --quiet is given too.
        if (m_json) {
            m_out << pictureJson(outcome) << '\n';
            m_out.flush();
            return;
        }
        // Quiet keeps the errors: what could not be done, and why.
        if (!m_quiet || outcome.status != PictureStatus::Failed)
            return;
        // value() gives an empty string for an index outside the list instead of failing.
        m_err << "orvane-batch: " << EscapedForTerminal(m_sources.value(outcome.index)) << ": "
              << EscapedForTerminal(outcome.reason) << '\n';
        m_err.flush();
    }
    // Nobody may be watching a console run: a file the run has written is
    // never replaced by a later picture, and the question needs no picture.
    bool showsReplacePicture() override { return false; }
    bool asksBeforeReplacingFilesOfThisRun() override { return false; }
    void setProgress(int) override {}
    // The flag is optional: without one the run cannot be interrupted from here.
    bool abortRequested() override { return m_env.abort && m_env.abort->load(); }
    // The flag belongs to the environment and is left as it stands.
    void clearAbortRequest() override {}
    // Fixed answers come first. When asking is chosen but there is no interactive console or no
    // way to read a line, the file is skipped, so an unattended run does not wait for input.
    ReplaceReply askReplace(const ReplaceQuestion& q) override
    {
        switch (m_onExists) {
        case OnExists::Replace:
            return {ReplaceAnswer::Replace, {}};
        case OnExists::Cancel:
            return {ReplaceAnswer::Cancel, {}};
        case OnExists::Skip:
            return {ReplaceAnswer::Skip, {}};
        case OnExists::Ask:
            break;
        }
        if (!m_env.interactive || !m_env.readLine)
            return {ReplaceAnswer::Skip, {}};
        // Standard output carries the JSON lines alone; the question goes beside them.
        QTextStream& ask = m_json ? m_err : m_out;
        // Repeats the question until the answer is one of the known letters.
        for (;;) {
            ask << "The file " << EscapedForTerminal(q.existingPath) << " already exists.\n"
                << "[r]eplace, replace [a]ll, [s]kip, [c]ancel, re[n]ame? ";
            ask.flush();
            const QString answer = m_env.readLine();
            // A null string answers cancel, while an empty line means skip further down. Whatever
            // supplies readLine has to keep the two apart.
            if (answer.isNull())
                return {ReplaceAnswer::Cancel, {}};
            const QString a = answer.trimmed().toLower();
            if (a == QLatin1String("r"))
                return {ReplaceAnswer::Replace, {}};
            if (a == QLatin1String("a"))
                return {ReplaceAnswer::ReplaceAll, {}};
            if (a == QLatin1String("s") || a.isEmpty())
                return {ReplaceAnswer::Skip, {}};
            if (a == QLatin1String("c"))
                return {ReplaceAnswer::Cancel, {}};
            if (a == QLatin1String("n")) {
                ask << "New name [" << EscapedForTerminal(q.proposedName) << "]: ";
                ask.flush();
                const QString name = m_env.readLine();
                if (name.isNull())
                    return {ReplaceAnswer::Cancel, {}};
                // A blank reply accepts the proposed name. Any other name is passed on untrimmed,
                // blanks at its ends included.
                return {ReplaceAnswer::Rename, name.trimmed().isEmpty() ? q.proposedName : name};
            }
        }
    }
    void recordWrittenFile(const QString& path) override
    {
        if (!m_log)
            return;
        // A failure is reported and swallowed here; letting the exception out would carry it into
        // the run after the picture has already been written.
        try {
            m_log->AddRecord(LogTimeStamp(QDateTime::currentDateTime()), QStringLiteral("Process"), path);
        } catch (const std::exception& e) {
            // The file stays written; the log is a record, not the work.
            m_err << "orvane-batch: could not record the file in Log.dat: " << EscapedForTerminal(QString::fromUtf8(e.what()))
                  << '\n';
            m_err.flush();
        }
    }
    void runEnded(const RunResult&) override {}

private:
    // Every picture object has the same members whatever the status: those that do not apply are
    // null instead of missing, so a reader can rely on the names being there.
    QString pictureJson(const PictureOutcome& o) const
    {
        JsonObject j;
        j.add("type", QStringLiteral("picture"));
        j.add("row", o.index);
        j.add("source", m_sources.value(o.index));
        j.addOrNull("destination", o.destination);
        const bool written = o.status == PictureStatus::Written;
        j.add("status", written                             ? QStringLiteral("written")
                        : o.status == PictureStatus::Failed ? QStringLiteral("failed")
                                                            : QStringLiteral("skipped"));
        if (written) {
            j.addNull("reason");
            j.add("width", o.size.width()).add("height", o.size.height());
            j.add("bytes", o.bytes).add("milliseconds", o.milliseconds);
            // Zero or less means that there is no quality to report.
            if (o.quality > 0)
                j.add("quality", o.quality);
            else
                j.addNull("quality");
        } else {
            j.addOrNull("reason", o.reason);
            j.addNull("width").addNull("height").addNull("bytes").addNull("milliseconds").addNull("quality");
        }
        return j.text();
    }

    JobSettings m_settings;
    QTextStream& m_out;
    QTextStream& m_err;
    OnExists m_onExists;
    bool m_quiet;
    bool m_json;
    // Null with --no-log or when the log could not be opened; recordWrittenFile then does nothing.
    // runProcess owns it.
    TJvLogFile* m_log;
    std::shared_ptr<const LogoPicture> m_logo;
    // Refers to the adjusted copy in runProcess, in which interactive may have been switched off.
    const ProcessEnvironment& m_env;
    const QStringList& m_sources;
    std::optional<std::uint32_t> m_seed;
    int m_lines = 0;
};

// Sets one option from "KEY=VALUE" the way a preset line would, but strictly:
// an unknown key or a value outside its list or range is a usage error.
void applySetting(JobSettings& s, const QString& assignment)
{
    // The first equals sign separates, so "KEY=a=b" sets a=b. An eq of 0 is an empty key and is
    // refused like a missing sign. Blanks around the key are dropped, but the value is kept
    // exactly as typed.
    const qsizetype eq = assignment.indexOf(QLatin1Char('='));
    if (eq <= 0)
        throw UsageError(QStringLiteral("--set needs KEY=VALUE, not \"%1\"").arg(assignment));
    const QString key = assignment.left(eq).trimmed();
    const QString value = assignment.mid(eq + 1);
    // PDFComp is dealt with before the field table is consulted. It is an index into its list of
    // choices, so the highest valid value is one less than the size of the list.
    if (key.compare(QLatin1String("PDFComp"), Qt::CaseInsensitive) == 0) {
        const auto v = IniFile::parseInteger(value);
        if (!v || *v < 0 || *v >= choices::PDFComp().size())
            throw UsageError(QStringLiteral("PDFComp takes 0 to %1, not \"%2\"")
                                 .arg(choices::PDFComp().size() - 1)
                                 .arg(value));
        s.PDFComp = *v;
        return;
    }
    const JobField* field = findJobField(key);
    if (!field)
        throw UsageError(QStringLiteral("unknown option key \"%1\"").arg(key));
    // Text fields take anything, including an empty value, and need no further check.
    if (field->textMember) {
        s.*field->textMember = value;
        return;
    }
    const auto v = IniFile::parseInteger(value);
    if (!v)
        throw UsageError(QStringLiteral("%1 needs a whole number, not \"%2\"").arg(QLatin1String(field->key), value));
    // Only these three kinds are checked against the field's own limits here. A number for a field
    // of another kind goes straight to setFieldFromOutside.
    if ((field->kind == FieldKind::Integer || field->kind == FieldKind::Index || field->kind == FieldKind::Boolean)
        && (*v < field->minValue || *v > field->maxValue))
        throw UsageError(QStringLiteral("%1 takes %2 to %3, not %4")
                             .arg(QLatin1String(field->key))
                             .arg(field->minValue)
                             .arg(field->maxValue)
                             .arg(*v));
    setFieldFromOutside(s, *field, *v);
}

// An empty text stands for an option that was not given, and the default then depends on the
// console. An explicit "ask" is accepted even without a console; askReplace turns it into a skip.
OnExists parseOnExists(const QString& text, bool interactive)
{
    if (text.isEmpty())
        return interactive ? OnExists::Ask : OnExists::Skip;
    if (text == QLatin1String("ask"))
        return OnExists::Ask;
    if (text == QLatin1String("replace"))
        return OnExists::Replace;
    if (text == QLatin1String("skip"))
        return OnExists::Skip;
    if (text == QLatin1String("cancel"))
        return OnExists::Cancel;
    throw UsageError(QStringLiteral("--on-exists takes ask, replace, skip or cancel, not \"%1\"").arg(text));
}

// A whole number from lo to hi for an option, else a usage error.
qint64 numberOption(const Invocation& inv, const QString& name, qint64 lo, qint64 hi)
{
    const QString text = inv.value(name);
    bool ok = false;
    // Parsed as 64 bits so that the limits are tested before the callers narrow the result. An
    // empty or malformed text leaves ok false and is refused with the rest.
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (!ok || v < lo || v > hi)
        throw UsageError(QStringLiteral("--%1 takes a whole number from %2 to %3, not \"%4\"").arg(name).arg(lo).arg(hi).arg(text));
    return v;
}

// Native separators matter to the callers: runProcess and commonFolder cut paths at
// QDir::separator().
QString absolute(const QString& path)
{
    return QDir::toNativeSeparators(imaging::absolutePath(path));
}

// The paths of a --files-from list, in order; empty entries are left out.
QStringList readPathList(const QString& file, bool nulSeparated, const ProcessEnvironment& env)
{
    QByteArray bytes;
    if (file == QLatin1String("-")) {
        // Without a way to read the input the list is simply empty.
        if (env.readAllInput)
            bytes = env.readAllInput();
    } else if (imaging::isFile(file)) {
        try {
            bytes = imaging::readWholeFile(file);
        } catch (const std::exception& e) {
            throw UsageError(QStringLiteral("cannot read the list \"%1\": %2").arg(file, QString::fromUtf8(e.what())));
        }
    } else {
        // A pipe, as a shell's <(find ...) gives it.
        QFile f(file);
        // A path that does not exist also arrives here, because it is no regular file, and fails
        // at this open with the system's reason.
        if (!f.open(QIODevice::ReadOnly))
            throw UsageError(QStringLiteral("cannot read the list \"%1\": %2").arg(file, f.errorString()));
        bytes = f.readAll();
        if (f.error() != QFileDevice::NoError)
            throw UsageError(QStringLiteral("cannot read the list \"%1\": %2").arg(file, f.errorString()));
    }
    QStringList paths;
    // The list is split as bytes, and each entry is decoded on its own. The terminator after the
    // last path leaves an empty entry behind, which is dropped along with blank lines.
    for (const QByteArray& entry : bytes.split(nulSeparated ? '\0' : '\n'))
        if (!entry.isEmpty())
            paths << imaging::decodePath(entry);
    return paths;
}

// The deepest folder that holds every path (a folder holds itself), with a
// trailing separator; empty when there is none in common.
QString commonFolder(const QStringList& absolutePaths)
{
    QString common;
    bool first = true;
    for (const QString& path : absolutePaths) {
        // A folder contributes itself; anything else contributes the part up to and including its
        // last separator.
        const QString folder = imaging::isDir(path) ? AddTrailingBackslash(path)
                                                       : path.left(path.lastIndexOf(QDir::separator()) + 1);
        if (first) {
            common = folder;
            first = false;
            continue;
        }
        // Comparing characters alone could stop inside a name. With /a/photos/ and /a/phones/ the
        // common start is "/a/pho", which is then cut back to "/a/". When no separator is left the
        // result is empty, and it stays empty for the remaining paths.
        qsizetype n = 0;
        while (n < common.size() && n < folder.size() && common[n] == folder[n])
            ++n;
        // Cut back to a whole folder name.
        common = common.left(common.left(n).lastIndexOf(QDir::separator()) + 1);
    }
    return common;
}

// The share of the list this run handles, from --shard and --shard-index-env.
std::optional<ListShare> shareOf(const Invocation& inv)
{
    // There are two forms. Alone, --shard holds K/N with K counted from 1; with --shard-index-env
    // it holds only N, and the variable gives an index counted from 0. Both end in a ListShare
    // whose index runs from 0 to count - 1.
    const bool fromEnv = inv.has(QStringLiteral("shard-index-env"));
    if (!inv.has(QStringLiteral("shard"))) {
        if (fromEnv)
            throw UsageError(QStringLiteral("--shard-index-env needs --shard N, the number of shares"));
        return std::nullopt;
    }
    const QString text = inv.value(QStringLiteral("shard")).trimmed();
    // Trims each part, so blanks around the slash are accepted as well.
    const auto whole = [](const QString& t, bool& ok) { return t.trimmed().toInt(&ok); };
    bool ok = false;
    ListShare share;
    if (fromEnv) {
        share.count = whole(text, ok);
        if (!ok || share.count < 1)
            throw UsageError(QStringLiteral("with --shard-index-env, --shard takes N, the number of shares (1 or "
                                            "more), not \"%1\"")
                                 .arg(text));
        const QString name = inv.value(QStringLiteral("shard-index-env"));
        // Tested separately so that an unset variable gets its own message; one that is set but
        // empty fails as a number below.
        if (!qEnvironmentVariableIsSet(name.toLocal8Bit().constData()))
            throw UsageError(QStringLiteral("the environment variable %1 is not set").arg(name));
        const QString value = qEnvironmentVariable(name.toLocal8Bit().constData());
        share.index = whole(value, ok);
        if (!ok || share.index < 0 || share.index >= share.count)
            throw UsageError(QStringLiteral("the environment variable %1 holds \"%2\"; with --shard %3 it must be "
                                            "0 to %4")
                                 .arg(name, value)
                                 .arg(share.count)
                                 .arg(share.count - 1));
        return share;
    }
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    bool okCount = false;
    // A slash at position 0 means that K is missing. Without a usable slash both numbers stay 0
    // and the check below refuses the text.
    const int k = slash > 0 ? whole(text.left(slash), ok) : 0;
    share.count = slash > 0 ? whole(text.mid(slash + 1), okCount) : 0;
    if (!ok || !okCount || share.count < 1 || k < 1 || k > share.count)
        throw UsageError(QStringLiteral("--shard takes K/N with 1 <= K <= N, not \"%1\"").arg(text));
    // From the K counted from 1 to the index counted from 0: "2/4" becomes index 1 of 4.
    share.index = k - 1;
    return share;
}

// The dry run: the plan of every picture, one line (or JSON object) each.
int printPlan(const QStringList& sources, const QString& baseFolder, const JobSettings& settings,
              const std::optional<ListShare>& share, bool json, bool quiet, QTextStream& out)
{
    // The plan may cover only a share, but row, sameAs and readBy index the whole source list. For
    // the last two a negative number means none.
    const std::vector<PlannedPicture> plan = PlanRun(sources, baseFolder, settings, share);
    int planned = 0, collisions = 0, unreadable = 0;
    bool wouldFail = false;
    for (const PlannedPicture& p : plan) {
        const QString& source = sources[p.row];
        // The marks are fixed words for JSON readers, and the texts say the same for people.
        QStringList marks, texts;
        if (p.readable) {
            ++planned;
            if (p.exists) {
                marks << QStringLiteral("exists");
                texts << QStringLiteral("exists");
            }
            if (p.sameAs >= 0) {
                marks << QStringLiteral("same-destination");
                texts << QStringLiteral("same destination as ") + sources[p.sameAs];
            }
            if (p.readBy >= 0) {
                marks << QStringLiteral("source-still-to-come");
                texts << QStringLiteral("a source still to be processed in this run");
            }
            // Counts pictures, not marks: one that both exists and shares its destination adds 1.
            if (!marks.isEmpty())
                ++collisions;
            // What the run would count as failed; an existing file is the replace question's.
            wouldFail = wouldFail || p.sameAs >= 0 || p.readBy >= 0;
        } else {
            ++unreadable;
            // An extension the run does not read is skipped, not failed.
            const bool skipped = imaging::isFile(source) && !imaging::IsReadableFormat(source);
            wouldFail = wouldFail || !skipped;
        }
        if (json) {
            JsonObject j;
            j.add("type", QStringLiteral("plan")).add("row", p.row).add("source", source);
            j.addOrNull("destination", p.destination);
            j.add("status", p.readable ? QStringLiteral("planned") : QStringLiteral("unreadable"));
            j.addOrNull("reason", p.reason);
            if (p.readable)
                j.add("width", p.size.width()).add("height", p.size.height());
            else
                j.addNull("width").addNull("height");
            // An empty array when nothing collides, unlike the members below, which are null then.
            j.add("collisions", marks);
            j.addOrNull("sameAs", p.sameAs >= 0 ? sources[p.sameAs] : QString());
            j.addOrNull("readBy", p.readBy >= 0 ? sources[p.readBy] : QString());
            out << j.text() << '\n';
        } else if (!quiet || !marks.isEmpty() || !p.readable) {
            // With --quiet only colliding and unreadable pictures get this far.
            if (p.readable) {
                out << EscapedForTerminal(source) << " -> " << EscapedForTerminal(p.destination);
                for (const QString& t : texts)
                    out << "  [" << EscapedForTerminal(t) << ']';
                out << '\n';
            } else {
                out << EscapedForTerminal(source) << ": " << EscapedForTerminal(p.reason) << '\n';
            }
        }
    }
    if (json) {
        out << JsonObject()
                   .add("type", QStringLiteral("summary"))
                   .add("planned", planned)
                   .add("collisions", collisions)
                   .add("unreadable", unreadable)
                   .text()
            << '\n';
    } else {
        out << planned << " planned, " << collisions << " colliding, " << unreadable << " unreadable\n";
    }
    out.flush();
    // An existing destination or a skipped extension alone does not make the dry run fail.
    return wouldFail ? ExitFailure : ExitOk;
}

} // namespace

int runProcess(const Invocation& inv, QTextStream& out, QTextStream& err, const ProcessEnvironment& givenEnv)
{
    const QString programFolder = ProgramFolder();
    QString presetUsed;
    // The defaults are filled in first and the preset is loaded over them.
    JobSettings settings = defaultJobSettings();
    std::unique_ptr<TJvLogFile> log;
    std::shared_ptr<LogoPicture> logo;
    QStringList sources;
    QString baseFolder;
    OnExists onExists = OnExists::Skip;
    int workers = DefaultWorkerCount();
    std::optional<std::uint32_t> seed;
    std::optional<ListShare> share;
    const bool json = inv.has(QStringLiteral("json"));
    const bool dryRun = inv.has(QStringLiteral("dry-run"));
    // A list read from standard input leaves nothing there to answer with.
    ProcessEnvironment env = givenEnv;
    if (inv.value(QStringLiteral("files-from")) == QLatin1String("-"))
        env.interactive = false;
    // Everything the user can get wrong is settled inside this block. Whatever is thrown here, by
    // the option checks or by the preset and file functions, ends the program with the usage
    // status before any picture is processed.
    try {
        if (inv.has(QStringLiteral("preset")) && inv.has(QStringLiteral("preset-file")))
            throw UsageError(QStringLiteral("--preset and --preset-file cannot be used together"));
        if (inv.has(QStringLiteral("preset-file"))) {
            presetUsed = absolute(inv.value(QStringLiteral("preset-file")));
            if (!imaging::isFile(presetUsed))
                throw UsageError(QStringLiteral("no preset file \"%1\"").arg(presetUsed));
        } else if (inv.has(QStringLiteral("preset"))) {
            presetUsed = presetPath(programFolder, inv.value(QStringLiteral("preset")));
            if (!imaging::isFile(presetUsed))
                throw UsageError(QStringLiteral("no preset named \"%1\" in %2")
                                     .arg(inv.value(QStringLiteral("preset")), presetFolder(programFolder)));
        } else {
            // Unlike a preset named on the command line, the current one is not required to exist
            // here.
            presetUsed = presetPath(programFolder, LoadAppSettings(programFolder).SelSettings);
        }
        // The order decides who wins: the preset first, then each --set from left to right, and
        // --output last, so it overrides an OutputFolder given with --set.
        LoadPreset(presetUsed, settings);
        for (const QString& assignment : inv.allValues(QStringLiteral("set")))
            applySetting(settings, assignment);
        if (inv.has(QStringLiteral("output")))
            settings.OutputFolder = AddTrailingBackslash(absolute(inv.value(QStringLiteral("output"))));
        // Uses the adjusted environment, so a list read from standard input makes skip the default
        // even on a terminal.
        onExists = parseOnExists(inv.value(QStringLiteral("on-exists")), env.interactive);
        if (inv.has(QStringLiteral("jobs")))
            workers = int(numberOption(inv, QStringLiteral("jobs"), 1, 1024));
        // The limits are exactly the range of 32 unsigned bits, so the conversion loses nothing.
        if (inv.has(QStringLiteral("seed")))
            seed = std::uint32_t(numberOption(inv, QStringLiteral("seed"), 0, 4294967295LL));
        share = shareOf(inv);
        if (share && inv.has(QStringLiteral("save-start-no")))
            throw UsageError(QStringLiteral("--save-start-no does not go with --shard: every share would write the "
                                            "preset"));
        if (inv.has(QStringLiteral("null")) && !inv.has(QStringLiteral("files-from")))
            throw UsageError(QStringLiteral("--null goes with --files-from"));

        // Sources: the arguments, then the listed paths; files as given,
        // folders searched; each path once.
        QStringList given;
        // All paths are made absolute before they are compared, so that two spellings relative to
        // different starting points can be recognised as one.
        for (const QString& path : inv.paths)
            given << absolute(path);
        QStringList listed;
        if (inv.has(QStringLiteral("files-from")))
            for (const QString& path : readPathList(inv.value(QStringLiteral("files-from")),
                                                    inv.has(QStringLiteral("null")), env))
                listed << absolute(path);
        // The first argument alone sets the base folder, whatever follows it: the folder itself,
        // or for a file the part up to its last separator, so /p/a.jpg gives /p/. Listed paths
        // count only when there are no arguments.
        if (!given.isEmpty()) {
            const QString& first = given.first();
            baseFolder = AddTrailingBackslash(imaging::isDir(first) ? first
                                                                    : first.left(first.lastIndexOf(QDir::separator()) + 1));
        } else {
            // A list such as find's: its pictures keep their folders below
            // the deepest folder that holds them all.
            baseFolder = commonFolder(listed);
        }
        const QString mask = inv.value(QStringLiteral("mask"), QStringLiteral("*.*"));
        const bool recursive = inv.has(QStringLiteral("recursive"));
        QSet<QString> seen;
        for (const QString& path : given + listed) {
            QStringList found;
            if (imaging::isDir(path)) {
                QList<FindFilesProblem> problems;
                // A folder's files are filtered by format here, while a file named directly is
                // passed on whatever its extension.
                for (const QString& f : FindFiles(path, mask, recursive, &problems))
                    if (imaging::IsReadableFormat(f))
                        found << f;
                // What the search could not take is named with its reason,
                // and handed to the run so that it is counted (files only
                // where they would have been taken).
                for (const FindFilesProblem& p : problems) {
                    err << "orvane-batch: " << EscapedForTerminal(p.path) << ": " << EscapedForTerminal(p.reason) << '\n';
                    if (p.folder || imaging::IsReadableFormat(p.path))
                        found << p.path;
                }
                err.flush();
            } else {
                // A path that names nothing is handed to the run all the
                // same, which reports it in its place and counts it.
                found << path;
            }
            // The first occurrence keeps its place, so a file that is named and also found in a
            // folder is processed once. The order of sources matters, since the front end and the
            // plan refer to pictures by their position in it.
            for (const QString& f : found)
                if (!seen.contains(f)) {
                    seen.insert(f);
                    sources << f;
                }
        }
        // Comes last so that an explicit base replaces the one worked out above.
        if (inv.has(QStringLiteral("base")))
            baseFolder = AddTrailingBackslash(absolute(inv.value(QStringLiteral("base"))));
    } catch (const UsageError& e) {
        err << "orvane-batch: " << e.message() << '\n';
        err.flush();
        return ExitUsage;
    } catch (const std::exception& e) {
        err << "orvane-batch: " << QString::fromUtf8(e.what()) << '\n';
        err.flush();
        return ExitUsage;
    }

    if (dryRun) {
        // The run's own test of the output folder, and nothing more: no
        // folder is made, no logo read, no log touched.
        if (settings.OutputFolder.isEmpty() || !imaging::isDir(AddTrailingBackslash(settings.OutputFolder))) {
            err << "The output folder donot exists, Please create it firstly." << '\n';
            err.flush();
            return ExitUsage;
        }
        return printPlan(sources, baseFolder, settings, share, json, inv.has(QStringLiteral("quiet")), out);
    }

    if (settings.WatermarkChecked && settings.WmType != 0) {
        // A logo that is missing or cannot be loaded is reported, but it does not stop the run or
        // change the exit status.
        logo = std::make_shared<LogoPicture>();
        try {
            if (!logo->LoadLogo(settings.WmImage)) {
                err << "orvane-batch: the logo " << settings.WmImage << " does not exist; no logo is drawn\n";
                err.flush();
            }
            logo->applyBackgroundRemoval(settings.RemoveBgChecked, settings.WmBgColor);
        } catch (const std::exception& e) {
            err << "orvane-batch: " << QString::fromUtf8(e.what()) << "; no logo is drawn\n";
            err.flush();
        }
    }
    if (!inv.has(QStringLiteral("no-log"))) {
        log = std::make_unique<TJvLogFile>();
        try {
            BindProcessingLog(*log, programFolder);
        } catch (const std::exception& e) {
            err << "orvane-batch: " << QString::fromUtf8(e.what()) << '\n';
            err.flush();
            // Dropping the object makes log.get() null below, so the run goes on without recording
            // instead of failing on every file.
            log.reset();
        }
    }

    // The front end copies settings, so the local variable still holds the values from before the
    // run when StartNo is compared at the end. The log, env and sources are only referred to and
    // have to live until the run is over.
    ConsoleFrontEnd front(settings, out, err, onExists, inv.has(QStringLiteral("quiet")), json, log.get(), logo, env,
                          sources, seed);
    const RunResult result = RunBatch(sources, baseFolder, front, workers, share);

    int status = ExitOk;
    switch (result.outcome) {
    case RunOutcome::NoOutputFolder:
        err << result.message << '\n';
        err.flush();
        // Returns at once: no summary is printed and StartNo is not written back.
        return ExitUsage;
    case RunOutcome::Failed:
        err << "orvane-batch: " << EscapedForTerminal(result.message) << '\n';
        status = ExitFailure;
        break;
    case RunOutcome::Stopped:
        err << "orvane-batch: stopped before every picture was processed\n";
        status = ExitFailure;
        break;
    case RunOutcome::Finished:
        break;
    }
    // A run that reached its end still counts as a failure when a picture failed; skipped pictures
    // do not affect the status.
    if (result.failed > 0)
        status = ExitFailure;
    if (json) {
        // Indexed by the numeric value of the outcome, so the words must stay in the order of the
        // RunOutcome enumerators.
        static const char* const outcomes[] = {"finished", "stopped", "failed", "no-output-folder"};
        out << JsonObject()
                   .add("type", QStringLiteral("summary"))
                   .add("written", result.written)
                   .add("failed", result.failed)
                   .add("skipped", result.skipped)
                   .add("outcome", QString::fromLatin1(outcomes[int(result.outcome)]))
                   .addOrNull("message", result.message)
                   .text()
            << '\n';
    } else {
        out << result.written << " written, " << result.failed << " failed, " << result.skipped << " skipped\n";
    }
    out.flush();
    err.flush();

    // Written only when the run has moved StartNo from the value it began with, wherever that
    // value came from.
    if (inv.has(QStringLiteral("save-start-no")) && front.settings().StartNo != settings.StartNo) {
        try {
            // The preset is read afresh and only StartNo is replaced. Saving the run's own
            // settings would also make the one-off --set and --output values permanent. If the run
            // raised StartNo from 1 to 6, the preset gets 6 and otherwise keeps what was loaded
            // from it.
            JobSettings stored = defaultJobSettings();
            LoadPreset(presetUsed, stored);
            stored.StartNo = front.settings().StartNo;
            SavePreset(presetUsed, stored);
        } catch (const std::exception& e) {
            err << "orvane-batch: could not save StartNo in " << presetUsed << ": " << QString::fromUtf8(e.what())
                << '\n';
            err.flush();
            // The pictures are already written by now, but a number that was not saved still makes
            // the program report failure.
            status = ExitFailure;
        }
    }
    return status;
}

} // namespace orvane::cli
