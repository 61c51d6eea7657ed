#pragma once
#include "CommandLine.h"

#include <QByteArray>
#include <QTextStream>
#include <atomic>
#include <functional>

namespace orvane::cli {

// Where the replace question is answered when the answer is "ask": a
// terminal's line reader in the program, a script in the tests. It returns
// the line typed, or a null string at the end of input.
using LineReader = std::function<QString()>;

struct ProcessEnvironment {
    bool interactive = false;          // standard input and output are a terminal
    LineReader readLine;               // used only when interactive
    std::atomic<bool>* abort = nullptr; // set by Ctrl+C
    std::function<QByteArray()> readAllInput; // standard input, for --files-from -
};

// Processes the pictures of the invocation; returns the exit status.
int runProcess(const Invocation& invocation, QTextStream& out, QTextStream& err, const ProcessEnvironment& env);

} // namespace orvane::cli
