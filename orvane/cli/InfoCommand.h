#pragma once
#include "orvane/engine/PictureFacts.h"

#include <QStringList>
#include <QTextStream>

namespace orvane::cli {

// The tab-separated line of one picture: path, type description,
// width " x " height, colour count, file size, horizontal DPI.
QString infoLine(const PictureFacts& facts);

// Prints the line of every path to out, in order; a path that is not a
// readable picture gets "path: reason" on err instead. Returns 0 when every
// path was read, 1 otherwise.
int runInfo(const QStringList& paths, QTextStream& out, QTextStream& err);

} // namespace orvane::cli
