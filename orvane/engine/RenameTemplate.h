#pragma once
#include <QDateTime>
#include <QString>

#include <functional>

namespace orvane {

// Every occurrence of pattern in text replaced, scanning left to right and
// resuming behind each match; inserted text is never scanned again. Case
// sensitive. An empty pattern leaves the text as it is.
QString ReplaceAll(const QString& text, const QString& pattern, const QString& replacement);

// Where the date and time macros get "now" from.
using RenameClock = std::function<QDateTime()>;

// The new file name for a source file (name with extension, no folder) under
// a rename template: "{filename}", "{ext}", the run of "#" (the running
// number, zero-padded to the width of the first run, never cut), and the
// date and time macros, then the source extension. The result is always a
// plain file name: path separators and a bare "." or ".." are replaced by
// "_", so a template from someone else's preset cannot write outside the
// output folder. An empty template gives the source name unchanged.
QString ExpandRenameTemplate(const QString& templ, const QString& sourceFileName, int number);
QString ExpandRenameTemplate(const QString& templ, const QString& sourceFileName, int number,
                             const RenameClock& clock);

} // namespace orvane
