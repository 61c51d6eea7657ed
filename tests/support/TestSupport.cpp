/*
 * Gives tests their surroundings: folders and environment variables put back by destructors,
 * whole-file reads and writes, outside programs, and pictures to make, decode and compare. The
 * environment classes save the old value before they set the new one, so nested objects must end
 * in reverse order. magickDecode() goes through runTool() for an independent decoding, and both
 * comparisons share one loop over the channels.
 */
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace testsupport {

QString fixturePath(const QString& relative)
{
    return QStringLiteral(ORVANE_SOURCE_DIR "/tests/fixtures/") + relative;
}

TempDir::TempDir() = default;

QString TempDir::file(const QString& name) const
{
    return m_dir.path() + QLatin1Char('/') + name;
}

// The old value is read here, before the body replaces it. The flag is kept as well because
// qgetenv() gives an empty array both for an unset variable and for an empty one.
UserFolder::UserFolder()
    : m_before(qgetenv("ORVANE_HOME")), m_wasSet(qEnvironmentVariableIsSet("ORVANE_HOME"))
{
    qputenv("ORVANE_HOME", QFile::encodeName(m_dir.path() + QLatin1Char('/')));
}

UserFolder::~UserFolder()
{
    if (m_wasSet)
        qputenv("ORVANE_HOME", m_before);
    else
        qunsetenv("ORVANE_HOME");
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    // The result is not looked at: a folder that could not be made shows as a failed open below.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// An unreadable file and an empty one both give an empty array.
QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int runTool(const QString& program, const QStringList& args, QByteArray* out, int timeoutMs)
{
    QProcess p;
    // Keeps warnings on stderr out of *out, where magickDecode() counts the bytes.
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return -1;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        // Waits for the killed process to end before p is destroyed.
        p.waitForFinished();
        return -1;
    }
    if (out)
        *out = p.readAllStandardOutput();
    // After a crash the exit code means nothing, so that is -1 too.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

bool haveTool(const QString& program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

QImage quarterPicture(int width, int height)
{
    QImage img(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        uchar* line = img.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const bool right = x >= width / 2, bottom = y >= height / 2;
            // Runs from 0 to 29, as x + y stays below width + height: at (99, 99) of 100 x 100 it
            // is 198 * 30 / 200 = 29. The brightest sum, 220 + 29, still fits a byte.
            const int shade = (x + y) * 30 / (width + height);
            const QRgb c = !bottom ? (right ? qRgb(10, 200, 10 + shade) : qRgb(220, 10 + shade, 10))
                                   : (right ? qRgb(240, 240, 220 + shade) : qRgb(10 + shade, 10, 220));
            line[3 * x] = uchar(qRed(c));
            line[3 * x + 1] = uchar(qGreen(c));
            line[3 * x + 2] = uchar(qBlue(c));
        }
    }
    return img;
}

QString quarterLayout(const QImage& picture)
{
    QString layout;
    for (int q = 0; q < 4; ++q) {
        // Even q is the left half and q below 2 the top: in a 100 x 100 picture q = 2 reads (25,
        // 75).
        const QRgb c = picture.pixel((q % 2 ? 3 : 1) * picture.width() / 4, (q < 2 ? 1 : 3) * picture.height() / 4);
        const int r = qRed(c), g = qGreen(c), b = qBlue(c);
        // White goes first, by its darkest channel; the others need a lead of more than 100 over
        // both remaining channels.
        layout += std::min({r, g, b}) > 160              ? QLatin1Char('W')
                  : r > g + 100 && r > b + 100           ? QLatin1Char('R')
                  : g > r + 100 && g > b + 100           ? QLatin1Char('G')
                  : b > r + 100 && b > g + 100           ? QLatin1Char('B')
                                                         : QLatin1Char('?');
    }
    return layout;
}

QImage translucentPicture(int width, int height)
{
    QImage img(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        // std::max(1, ...) keeps a picture one pixel wide or high from dividing by zero.
        for (int x = 0; x < width; ++x)
            line[x] = qRgba(30 + x * 190 / std::max(1, width - 1), 220 - y * 160 / std::max(1, height - 1),
                            60 + (x + y) * 120 / std::max(1, width + height), x * 255 / std::max(1, width - 1));
    }
    return img;
}

// Keeps the pointer and not a copy of the name, so the name must outlive the object; a literal
// does.
ScopedEnv::ScopedEnv(const char* name, const QByteArray& value)
    : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name))
{
    qputenv(name, value);
}

ScopedEnv::~ScopedEnv()
{
    if (m_had)
        qputenv(m_name, m_old);
    else
        qunsetenv(m_name);
}

QImage magickDecode(const QString& path)
{
    QByteArray size;
    if (runTool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%w %h"), path + "[0]"}, &size) != 0)
        return {};
    const QList<QByteArray> parts = size.trimmed().split(' ');
    if (parts.size() != 2)
        return {};
    const int w = parts[0].toInt(), h = parts[1].toInt();
    QByteArray raw;
    // Raw output carries no size, hence identify first. The byte count must match exactly, 3 x 2
    // pixels giving 24 bytes, or the loop below would read past the end.
    if (runTool(QStringLiteral("convert"), {path + "[0]", QStringLiteral("-depth"), QStringLiteral("8"), QStringLiteral("rgba:-")}, &raw) != 0
        || raw.size() != qsizetype(w) * h * 4)
        return {};
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        const auto* src = reinterpret_cast<const uchar*>(raw.constData()) + qsizetype(y) * w * 4;
        for (int x = 0; x < w; ++x)
            line[x] = qRgba(src[4 * x], src[4 * x + 1], src[4 * x + 2], src[4 * x + 3]);
    }
    return img;
}

namespace {
// Walks both pictures by the size of the first, so callers compare sizes beforehand.
template <typename F>
void forEachChannel(const QImage& a, const QImage& b, F f)
{
    const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
    const bool alpha = a.hasAlphaChannel() && b.hasAlphaChannel();
    for (int r = 0; r < x.height(); ++r) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(r));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(r));
        for (int c = 0; c < x.width(); ++c) {
            f(std::abs(qRed(p[c]) - qRed(q[c])));
            f(std::abs(qGreen(p[c]) - qGreen(q[c])));
            f(std::abs(qBlue(p[c]) - qBlue(q[c])));
            if (alpha)
                f(std::abs(qAlpha(p[c]) - qAlpha(q[c])));
        }
    }
}
} // namespace

int maxChannelDiff(const QImage& a, const QImage& b)
{
    // One more than two bytes can differ, so it cannot pass for a real difference.
    if (a.size() != b.size())
        return 256;
    int m = 0;
    forEachChannel(a, b, [&m](int d) { m = std::max(m, d); });
    return m;
}

double meanChannelDiff(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 256;
    double sum = 0;
    long long n = 0;
    forEachChannel(a, b, [&](int d) { sum += d; ++n; });
    // Two null pictures have equal sizes and no channels, and count as equal.
    return n ? sum / double(n) : 0;
}

} // namespace testsupport
