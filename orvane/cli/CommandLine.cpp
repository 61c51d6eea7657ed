/*
 * Turns the program's arguments into an Invocation and prints the help from the same option table,
 * so what is accepted and what is described stay together. The constructor fills the table once;
 * parse() walks the arguments from left to right, looks each option up there and collects its
 * value under the long name, and the checks that need the whole command line come after the walk.
 * The lookups on Invocation then read those collected pairs. Anything that cannot be understood
 * ends in a UsageError, so a caller never receives a half-parsed result.
 */
#include "CommandLine.h"

namespace orvane::cli {

// The order of the entries is the order of the help. Each entry gives the long name, the letter (a
// null QChar when there is none), the command, whether the option selects that command, whether it
// takes a value, the value's name and the help text. parse() acts on isCommand and takesValue, and
// it uses the command field of command options only.
ArgumentParser::ArgumentParser()
{
    m_options = {
        {QStringLiteral("info"), QChar(), Command::Info, true, false, QString(),
         QStringLiteral("print, for each PATH, one tab-separated line: the path, the file type, "
                        "width x height, the colours, the file size and the horizontal DPI")},
        {QStringLiteral("preset"), QChar(), Command::Process, false, true, QStringLiteral("NAME"),
         QStringLiteral("options from the preset Data/NAME.set (default: the current preset named in Setup.ini)")},
        {QStringLiteral("preset-file"), QChar(), Command::Process, false, true, QStringLiteral("FILE"),
         QStringLiteral("options from that preset file")},
        {QStringLiteral("set"), QChar(), Command::Process, false, true, QStringLiteral("KEY=VALUE"),
         QStringLiteral("override one option; KEY and VALUE as in a preset file (e.g. --set OutputFormat=2, "
                        "--set RsWidth=800); also PDFComp; repeatable")},
        {QStringLiteral("output"), QLatin1Char('o'), Command::Process, false, true, QStringLiteral("DIR"),
         QStringLiteral("same as --set OutputFolder=DIR")},
        {QStringLiteral("base"), QChar(), Command::Process, false, true, QStringLiteral("DIR"),
         QStringLiteral("the base folder whose sub-folders are kept below the output folder (default: the "
                        "first folder argument, or the first file's folder; with --files-from alone, the "
                        "deepest folder that holds every listed path)")},
        {QStringLiteral("mask"), QChar(), Command::Process, false, true, QStringLiteral("MASK"),
         QStringLiteral("file mask for folder arguments, as the folder dialog's filter, e.g. *.jpg "
                        "(default *.*)")},
        {QStringLiteral("recursive"), QLatin1Char('r'), Command::Process, false, false, QString(),
         QStringLiteral("search the sub-folders of folder arguments too")},
        {QStringLiteral("files-from"), QChar(), Command::Process, false, true, QStringLiteral("FILE"),
         QStringLiteral("also process the paths listed in FILE, one a line, after the PATH arguments; "
                        "- reads the list from standard input")},
        {QStringLiteral("null"), QLatin1Char('0'), Command::Process, false, false, QString(),
         QStringLiteral("the --files-from list is separated by NUL characters (find -print0), so any name "
                        "can be listed")},
        {QStringLiteral("on-exists"), QChar(), Command::Process, false, true, QStringLiteral("ANSWER"),
         QStringLiteral("answer to the replace question when a destination exists: ask, replace, skip or "
                        "cancel (default: ask on a terminal, skip otherwise)")},
        {QStringLiteral("save-start-no"), QChar(), Command::Process, false, false, QString(),
         QStringLiteral("write the raised StartNo back into the preset used")},
        {QStringLiteral("no-log"), QChar(), Command::Process, false, false, QString(),
         QStringLiteral("do not record written files in Log.dat")},
        {QStringLiteral("jobs"), QLatin1Char('j'), Command::Process, false, true, QStringLiteral("N"),
         QStringLiteral("process up to N pictures at once (default: one per core); the files, lines and "
                        "numbers are the same for any N")},
        {QStringLiteral("seed"), QChar(), Command::Process, false, true, QStringLiteral("N"),
         QStringLiteral("start the random watermark placement from N (0 to 4294967295), so that a run can be "
                        "repeated exactly (default: from the clock)")},
        {QStringLiteral("shard"), QChar(), Command::Process, false, true, QStringLiteral("K/N"),
         QStringLiteral("process only the K-th of N interleaved shares of the list (1 <= K <= N): the pictures "
                        "K, K+N, K+2N ...; N such runs, on one machine or many, write exactly the files one "
                        "run writes. Renamed pictures are numbered StartNo + their place in the whole list")},
        {QStringLiteral("shard-index-env"), QChar(), Command::Process, false, true, QStringLiteral("NAME"),
         QStringLiteral("take the share from the environment variable NAME, counted from 0 (0 to N-1, as "
                        "Kubernetes' JOB_COMPLETION_INDEX); --shard then gives only N")},
        {QStringLiteral("dry-run"), QLatin1Char('n'), Command::Process, false, false, QString(),
         QStringLiteral("read the headers only and write nothing (no file, no folder, no Log.dat): print where "
                        "each picture would go and what it would collide with")},
        {QStringLiteral("json"), QChar(), Command::Process, false, false, QString(),
         QStringLiteral("print one JSON object a line for each picture, then a summary object, instead of the "
                        "run's lines")},
        {QStringLiteral("quiet"), QLatin1Char('q'), Command::Process, false, false, QString(),
         QStringLiteral("print only errors and the summary")},
        {QStringLiteral("help"), QLatin1Char('h'), Command::Help, true, false, QString(),
         QStringLiteral("show this help and exit")},
        {QStringLiteral("version"), QChar(), Command::Version, true, false, QString(),
         QStringLiteral("show the version and exit")},
    };
}

// Matches the whole name, case included; abbreviations are not accepted. The result points into
// m_options, which is not changed after construction, so parse() can keep it and compare options
// by address.
const OptionSpec* ArgumentParser::find(const QString& name) const
{
    for (const auto& o : m_options)
        if (o.name == name)
            return &o;
    return nullptr;
}

const OptionSpec* ArgumentParser::findShort(QChar c) const
{
    // Options without a letter hold a null QChar. They are passed over explicitly, or an argument
    // whose second character is NUL would match the first of them.
    for (const auto& o : m_options)
        if (!o.shortName.isNull() && o.shortName == c)
            return &o;
    return nullptr;
}

// Options and paths may be mixed freely. For example "-o out a.jpg --json" gives the values
// (output, out) and (json, empty), the path a.jpg and the command Process.
Invocation ArgumentParser::parse(const QStringList& arguments) const
{
    Invocation result;
    // Points to the table entry of the command option seen so far, or is null while there was
    // none.
    const OptionSpec* command = nullptr;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        // A lone "-" is a path (some tools read it as standard input; here it
        // is simply a file name).
        if (optionsEnded || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            result.paths << arg;
            continue;
        }
        // The marker itself is dropped. After it every argument is a path, so a second "--" is
        // taken as a file name.
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        const OptionSpec* option = nullptr;
        QString value;
        bool hasInlineValue = false;
        if (arg.startsWith(QLatin1String("--"))) {
            QString name = arg.mid(2);
            // Only the first equals sign separates name and value: "--set=RsWidth=800" gives the
            // name set and the value RsWidth=800.
            const qsizetype eq = name.indexOf(QLatin1Char('='));
            if (eq >= 0) {
                value = name.mid(eq + 1);
                name = name.left(eq);
                hasInlineValue = true;
            }
            option = find(name);
        } else if (arg.size() == 2) {
            // A short option is exactly a dash and one letter. Letters cannot be joined, and
            // neither can a value: "-rq" or "-j4" finds no option and is refused below.
            option = findShort(arg[1]);
        }
        // Null either because the name is not in the table or because the argument has neither of
        // the two accepted forms.
        if (!option)
            throw UsageError(QStringLiteral("unknown option \"%1\"").arg(arg));
        if (option->takesValue) {
            if (!hasInlineValue) {
                if (i + 1 >= arguments.size())
                    throw UsageError(QStringLiteral("the option --%1 needs a value").arg(option->name));
                // The next argument is consumed whatever it looks like, so "--output --json" names
                // a folder called --json. An inline value may be empty: "--mask=" counts as given.
                value = arguments[++i];
            }
            // Stored under the long name even when the letter was used, so later lookups need to
            // ask for one spelling only.
            result.values.emplace_back(option->name, value);
        } else if (hasInlineValue) {
            throw UsageError(QStringLiteral("the option --%1 takes no value").arg(option->name));
        } else if (!option->isCommand) {
            // Flags are recorded with an empty value, and has() is the way to test them. Command
            // options are left out of the values, which is what lets the --info check below treat
            // every entry as a misplaced option.
            result.values.emplace_back(option->name, QString());
        }
        if (option->isCommand) {
            // Compares table entries, so repeating the same command option is harmless while two
            // different ones are refused.
            if (command && command != option)
                throw UsageError(QStringLiteral("--%1 and --%2 cannot be used together").arg(command->name, option->name));
            command = option;
        }
    }
    if (!command) {
        if (arguments.isEmpty())
            throw UsageError(QStringLiteral("nothing to do"));
        result.command = Command::Process;  // pictures to process are the default
    } else {
        result.command = command->command;
    }
    // These checks wait for the end of the walk because the paths and --files-from may stand
    // before or after the option they belong to.
    if (result.command == Command::Info && result.paths.isEmpty())
        throw UsageError(QStringLiteral("--info needs at least one path"));
    if (result.command == Command::Process && result.paths.isEmpty() && !result.has(QStringLiteral("files-from")))
        throw UsageError(QStringLiteral("no pictures or folders to process"));
    if (result.command == Command::Info) {
        // The first entry already throws; the loop merely picks it when there is one. Help and
        // Version have no such check, so known options given beside them are ignored.
        for (const auto& v : result.values)
            throw UsageError(QStringLiteral("--%1 does not go with --info").arg(v.first));
    }
    return result;
}

bool Invocation::has(const QString& name) const
{
    for (const auto& v : values)
        if (v.first == name)
            return true;
    return false;
}

QString Invocation::value(const QString& name, const QString& def) const
{
    QString found = def;
    // Runs on to the end without stopping at a match, so that the last one wins: "--jobs 2 --jobs
    // 4" gives 4. A value given as empty also replaces def.
    for (const auto& v : values)
        if (v.first == name)
            found = v.second;
    return found;
}

// Keeps the order of the command line. Repeated --set options are applied in that order, so a
// later one overrides an earlier one for the same key.
QStringList Invocation::allValues(const QString& name) const
{
    QStringList list;
    for (const auto& v : values)
        if (v.first == name)
            list << v.second;
    return list;
}

namespace {

// One option's line of the help, its text wrapped to 79 columns below itself.
QString wrapped(const QString& left, const QString& help)
{
    // Help texts start at column 22, and no line is filled beyond 79 characters. An option such as
    // "  -r, --recursive" (17 characters) is padded to 21 plus a blank; "      --on-exists ANSWER"
    // (24 characters) is too long for that and gets a line of its own, with the text beginning
    // below it.
    constexpr qsizetype indent = 22, width = 79;
    QString text = left.leftJustified(indent - 1) + QLatin1Char(' ');
    qsizetype column = text.size();
    if (left.size() >= indent - 1) {
        text = left + QLatin1Char('\n') + QString(indent, QLatin1Char(' '));
        column = indent;
    }
    bool first = true;
    for (const QString& word : help.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // Counts the blank before the word as well, so a line may be exactly 79 long. A word
        // longer than the space left by the indent is not split and runs over. The first word
        // never causes a break, since the line is already at the indent.
        if (!first && column + 1 + word.size() > width) {
            text += QLatin1Char('\n') + QString(indent, QLatin1Char(' '));
            column = indent;
        } else if (!first) {
            text += QLatin1Char(' ');
            ++column;
        }
        text += word;
        column += word.size();
        first = false;
    }
    return text + QLatin1Char('\n');
}

} // namespace

QString ArgumentParser::synopsis() const
{
    return QStringLiteral("Usage: orvane-batch [options] PATH...   process pictures (files, or folders)\n"
                          "       orvane-batch [options] --files-from FILE [PATH...]\n"
                          "       orvane-batch --info PATH...      facts of each picture\n"
                          "       orvane-batch --help | --version\n");
}

QString ArgumentParser::helpText() const
{
    QString text = synopsis();
    text += QStringLiteral("\nOrvane's batch picture processor on the command line.\n\nOptions:\n");
    for (const auto& o : m_options) {
        // Six blanks take the place of "  -o, ", so that the long names line up whether or not
        // there is a letter.
        QString left = o.shortName.isNull() ? QStringLiteral("      ") : QStringLiteral("  -%1, ").arg(o.shortName);
        left += QStringLiteral("--") + o.name;
        if (o.takesValue)
            left += QLatin1Char(' ') + o.valueName;
        text += wrapped(left, o.help);
    }
    // The "--" marker is handled by parse() and has no table entry, so it is listed here by hand.
    // The rest of this text describes behaviour found elsewhere, including the exit statuses
    // runProcess returns, and has to be changed together with it.
    text += QStringLiteral(
        "  --                  treat every following argument as a path\n"
        "\nPictures are processed with the options of the preset (and --set), in the\n"
        "order given; folders are searched like the window's \"Select a Folder\", and\n"
        "their sub-folders are kept below the output folder. The run's lines are\n"
        "printed as the progress dialog shows them, then a summary line\n"
        "\"N written, N failed, N skipped\"; control characters in names are shown\n"
        "escaped, as ls -b shows them; --json prints JSON objects instead. A picture\n"
        "is not written (and counts as failed) where a later picture of the run is\n"
        "still to be read, or where an earlier picture of the run has written; with\n"
        "--shard, where an earlier picture of the whole list is planned to go, or\n"
        "where any other picture of the list is read. TargetKB (--set TargetKB=200)\n"
        "lowers the JPEG, WebP or AVIF quality until the file fits, not below 10.\n"
        "Ctrl+C finishes the current picture and stops. Setup.ini, Data/*.set and\n"
        "Log.dat are those of the program folder (the folder of the program, or\n"
        "$ORVANE_HOME).\n"
        "\nExit status: 0 success; 1 a picture could not be found, read or written, or the\n"
        "run was stopped (with --dry-run: would not be); 2 wrong usage, an unknown key\n"
        "or value, or no output folder.\n");
    return text;
}

} // namespace orvane::cli
