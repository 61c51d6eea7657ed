#pragma once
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

// A user folder of the programs' own while the object lives: ORVANE_HOME
// names a fresh folder, and afterwards is as it was before.
class UserFolder {
public:
    UserFolder();
    ~UserFolder();
    UserFolder(const UserFolder&) = delete;
    UserFolder& operator=(const UserFolder&) = delete;
    QString path() const { return m_dir.path(); }

private:
    TempDir m_dir;
    QByteArray m_before;
    bool m_wasSet;
};

// A picture with smooth gradients, edges and fine noise, like a photo
// (Format_RGB888). The same seed gives the same picture.
QImage makePhotoLike(int width, int height, unsigned seed = 1);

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
