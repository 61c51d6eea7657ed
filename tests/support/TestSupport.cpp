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

QImage makePhotoLike(int width, int height, unsigned seed)
{
    QImage img(width, height, QImage::Format_RGB888);
    std::uint32_t state = seed * 2654435761u + 12345u;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    const double cx = width * 0.37, cy = height * 0.61, radius = std::min(width, height) * 0.23;
    for (int y = 0; y < height; ++y) {
        uchar* row = img.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const double fx = double(x) / std::max(1, width - 1), fy = double(y) / std::max(1, height - 1);
            double r = 40 + 170 * fx, g = 60 + 120 * fy, b = 180 - 120 * fx * fy;
            const double d = std::hypot(x - cx, y - cy);
            if (d < radius) { // a bright disc with a hard edge, like a sunlit object
                r = 230 - 60 * d / radius;
                g = 200 - 30 * d / radius;
                b = 90;
            }
            if ((x / 16 + y / 16) % 7 == 0) { // some high-frequency texture
                r *= 0.7;
                g *= 0.8;
            }
            const int n = int(next() % 17) - 8;
            row[3 * x + 0] = uchar(std::clamp(int(r) + n, 0, 255));
            row[3 * x + 1] = uchar(std::clamp(int(g) + n, 0, 255));
            row[3 * x + 2] = uchar(std::clamp(int(b) + n, 0, 255));
        }
    }
    return img;
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int runTool(const QString& program, const QStringList& args, QByteArray* out, int timeoutMs)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return -1;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    if (out)
        *out = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

bool haveTool(const QString& program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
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
    return n ? sum / double(n) : 0;
}

} // namespace testsupport
