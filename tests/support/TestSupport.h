#pragma once
#include "PhotoLike.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

// How long a test waits for a window to be shown or to take the keyboard, or
// for a condition to come true. Waits end as soon as it happens; the limit is
// for a machine loaded by a parallel suite under the sanitizers.
constexpr int kWindowWaitMs = 30000;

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

// Four flat quarters, red top left, green top right, blue bottom left and
// white bottom right, under a soft gradient, so that a turn or a mirror
// shows through any lossy codec (Format_RGB888).
QImage quarterPicture(int width, int height);
// The colours at the centres of the four quarters in reading order, one
// letter each: R, G, B, W, or ? for anything else ("RGBW" for the above).
QString quarterLayout(const QImage& picture);

// A smooth picture with alpha rising from 0 at the left edge to 255 at the
// right, colours changing slowly across it (Format_ARGB32).
QImage translucentPicture(int width, int height);

// Per-channel (R, G, B, and A when both have alpha) comparisons of two
// pictures of the same size; both are converted to ARGB32 first.
int maxChannelDiff(const QImage& a, const QImage& b);
double meanChannelDiff(const QImage& a, const QImage& b);

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    QByteArray m_old;
    bool m_had;
};

} // namespace testsupport
