#pragma once
#include "PhotoLike.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

// A path below tests/fixtures/ of the source tree.
QString fixturePath(const QString& relative);

// A fresh folder that disappears with the object.
class TempDir {
public:
    TempDir();
    QString path() const { return m_dir.path(); }
    // path() + "/" + name
    QString file(const QString& name) const;
private:
    QTemporaryDir m_dir;
};


// Writes bytes to a file (creating folders); returns false on failure.
bool writeBytes(const QString& path, const QByteArray& bytes);
QByteArray readBytes(const QString& path);

// Runs an outside program and waits (up to timeoutMs). Returns its exit code,
// or -1 when it could not be started or timed out. stdout goes to *out.
int runTool(const QString& program, const QStringList& args, QByteArray* out = nullptr, int timeoutMs = 120000);
bool haveTool(const QString& program);

// The first image of a file as decoded by ImageMagick, as Format_ARGB32, or a
// null image when ImageMagick cannot read it.
QImage magickDecode(const QString& path);

// Per-channel (R, G, B, and A when both have alpha) comparisons of two
// pictures of the same size; both are converted to ARGB32 first.
int maxChannelDiff(const QImage& a, const QImage& b);
double meanChannelDiff(const QImage& a, const QImage& b);

} // namespace testsupport
