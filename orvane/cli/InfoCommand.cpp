#include "InfoCommand.h"

#include "ConsoleText.h"

#include <exception>

namespace orvane::cli {

QString infoLine(const PictureFacts& facts)
{
    const QChar tab = QLatin1Char('\t');
    // The path is the user's; shown, never obeyed by the terminal.
    return EscapedForTerminal(facts.path) + tab + facts.typeDescription + tab + facts.dimensionsText() + tab
        + facts.colorsText() + tab + facts.fileSizeText() + tab + QString::number(facts.dpi);
}

int runInfo(const QStringList& paths, QTextStream& out, QTextStream& err)
{
    int status = 0;
    for (const QString& path : paths) {
        try {
            const PictureFacts facts = readPictureFacts(path);
            out << infoLine(facts) << '\n';
        } catch (const std::exception& e) {
            // Keep the two streams in the order of the paths when both go to
            // one terminal.
            out.flush();
            err << EscapedForTerminal(path) << ": " << EscapedForTerminal(QString::fromUtf8(e.what())) << '\n';
            err.flush();
            status = 1;
        }
    }
    out.flush();
    return status;
}

} // namespace orvane::cli
