#include "CommandLine.h"

namespace orvane::cli {

ArgumentParser::ArgumentParser()
{
    m_options = {
        {QStringLiteral("info"), QChar(), Command::Info, true, false, QString(),
         QStringLiteral("print, for each PATH, one tab-separated line: the path, the file type, "
                        "width x height, the colours, the file size and the horizontal DPI")},
        {QStringLiteral("help"), QLatin1Char('h'), Command::Help, true, false, QString(),
         QStringLiteral("show this help and exit")},
        {QStringLiteral("version"), QChar(), Command::Version, true, false, QString(),
         QStringLiteral("show the version and exit")},
    };
}

const OptionSpec* ArgumentParser::find(const QString& name) const
{
    for (const auto& o : m_options)
        if (o.name == name)
            return &o;
    return nullptr;
}

const OptionSpec* ArgumentParser::findShort(QChar c) const
{
    for (const auto& o : m_options)
        if (!o.shortName.isNull() && o.shortName == c)
            return &o;
    return nullptr;
}

Invocation ArgumentParser::parse(const QStringList& arguments) const
{
    Invocation result;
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
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        const OptionSpec* option = nullptr;
        QString value;
        bool hasInlineValue = false;
        if (arg.startsWith(QLatin1String("--"))) {
            QString name = arg.mid(2);
            const qsizetype eq = name.indexOf(QLatin1Char('='));
            if (eq >= 0) {
                value = name.mid(eq + 1);
                name = name.left(eq);
                hasInlineValue = true;
            }
            option = find(name);
        } else if (arg.size() == 2) {
            option = findShort(arg[1]);
        }
        if (!option)
            throw UsageError(QStringLiteral("unknown option \"%1\"").arg(arg));
        if (option->takesValue) {
            if (!hasInlineValue) {
                if (i + 1 >= arguments.size())
                    throw UsageError(QStringLiteral("the option --%1 needs a value").arg(option->name));
                value = arguments[++i];
            }
            result.values.emplace_back(option->name, value);
        } else if (hasInlineValue) {
            throw UsageError(QStringLiteral("the option --%1 takes no value").arg(option->name));
        }
        if (option->isCommand) {
            if (command && command != option)
                throw UsageError(QStringLiteral("--%1 and --%2 cannot be used together").arg(command->name, option->name));
            command = option;
        }
    }
    if (!command) {
        if (arguments.isEmpty())
            throw UsageError(QStringLiteral("nothing to do"));
        throw UsageError(QStringLiteral("no command given for the paths (use --info)"));
    }
    result.command = command->command;
    if (result.command == Command::Info && result.paths.isEmpty())
        throw UsageError(QStringLiteral("--info needs at least one path"));
    return result;
}

namespace {

// One option's line of the help, its text wrapped to 79 columns below itself.
QString wrapped(const QString& left, const QString& help)
{
    constexpr qsizetype indent = 22, width = 79;
    QString text = left.leftJustified(indent - 1) + QLatin1Char(' ');
    qsizetype column = text.size();
    if (left.size() >= indent - 1) {
        text = left + QLatin1Char('\n') + QString(indent, QLatin1Char(' '));
        column = indent;
    }
    bool first = true;
    for (const QString& word : help.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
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
    return QStringLiteral("Usage: orvane-batch --info PATH...\n"
                          "       orvane-batch --help | --version\n");
}

QString ArgumentParser::helpText() const
{
    QString text = synopsis();
    text += QStringLiteral("\nOrvane's batch picture processor on the command line.\n\nOptions:\n");
    for (const auto& o : m_options) {
        QString left = o.shortName.isNull() ? QStringLiteral("      ") : QStringLiteral("  -%1, ").arg(o.shortName);
        left += QStringLiteral("--") + o.name;
        if (o.takesValue)
            left += QLatin1Char(' ') + o.valueName;
        text += wrapped(left, o.help);
    }
    text += QStringLiteral("  --                  treat every following argument as a path\n"
                           "\nExit status: 0 success, 1 a path could not be read, 2 wrong usage.\n");
    return text;
}

} // namespace orvane::cli
