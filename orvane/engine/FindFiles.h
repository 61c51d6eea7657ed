#pragma once
#include <QString>
#include <QStringList>

namespace orvane {

// The files of a folder search ("Select a Folder", and folder arguments of
// orvane-batch): with the mask "*.*" every file, otherwise the files whose
// lower-case extension equals the mask without its first character ("*.jpg"
// finds A.JPG but not b.jpeg). Hidden entries are skipped; with
// includeSubfolders the sub-folders whose names do not begin with "." are
// searched too, breadth first; a folder reached twice through links is
// searched once. Within a folder the names are in the order a file manager
// lists them.
QStringList FindFiles(const QString& folder, const QString& mask, bool includeSubfolders);

} // namespace orvane
