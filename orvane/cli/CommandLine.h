#pragma once
#include <QString>
#include <QStringList>
#include <stdexcept>
#include <vector>

namespace orvane::cli {

// A command line that cannot be carried out as given: the message says why,
// and the program ends with the usage exit status.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

enum class Command { Help, Version, Info, Process };

// One option the command line knows. A command option selects what the
// program does; only one may be given.
struct OptionSpec {
    QString name;      // without the leading dashes
    QChar shortName;   // 0 when it has none
    Command command;
    bool isCommand;
    bool takesValue;
    QString valueName; // for the help text
    QString help;
};

// What the command line asks for.
struct Invocation {
    Command command = Command::Help;
    QStringList paths;                      // the arguments that are not options, in order
    std::vector<std::pair<QString, QString>> values; // options as given: name and value (empty for flags)

    bool has(const QString& name) const;
    // The last value given for the option, or def.
    QString value(const QString& name, const QString& def = QString()) const;
    QStringList allValues(const QString& name) const;
};

// Splits the arguments (without the program name) into a command, its option
// values and paths. "--" ends the options; "--name=value" and "--name value"
// are both accepted. Throws UsageError for anything it cannot make sense of.
class ArgumentParser {
public:
    ArgumentParser();
    Invocation parse(const QStringList& arguments) const;
    const std::vector<OptionSpec>& options() const { return m_options; }
    // The synopsis lines and the option list for --help.
    QString helpText() const;
    QString synopsis() const;

private:
    const OptionSpec* find(const QString& name) const;
    const OptionSpec* findShort(QChar c) const;
    std::vector<OptionSpec> m_options;
};

} // namespace orvane::cli
