#pragma once
#include <QString>

namespace orvane::cli {

// Text for the terminal with the characters that would act on it instead of
// being shown (escape sequences, carriage returns, other control characters)
// written as `ls -b` writes them: \t, \r, \n and the other C escapes, \ooo
// octal bytes for the rest and for the bytes of a file name that are not
// UTF-8, and \\ for a backslash. Blanks stay as they are.
QString EscapedForTerminal(const QString& text);

} // namespace orvane::cli
