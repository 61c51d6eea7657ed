#pragma once
#include <QList>
#include <QString>
#include <QStringList>

namespace orvane {

// An entry the folder search could not take, and why.
struct FindFilesProblem {
    QString path;
    QString reason;
    bool folder = false;  // a folder not searched, rather than a file not taken
};

// The files of a folder search ("Select a Folder", and folder arguments of
// orvane-batch): with the mask "*.*" every file, otherwise the files whose
// lower-case extension equals the mask without its first character ("*.jpg"
// finds A.JPG but not b.jpeg). Hidden entries are skipped; with
// includeSubfolders the sub-folders whose names do not begin with "." are
// searched too, breadth first; a folder reached twice through links is
// searched once. Within a folder the names are in the order a file manager
// lists them. Names keep their bytes, whatever they are (imaging::decodePath).
// Entries the search finds but cannot take (a folder it cannot list or that
// lies deeper than the longest path the system opens, a broken link, a pipe
// or a device under a wanted name) are added to problems when it is given.
QStringList FindFiles(const QString& folder, const QString& mask, bool includeSubfolders,
                      QList<FindFilesProblem>* problems = nullptr);

} // namespace orvane
