#include "imaging/PictureIO.h"
#include "imaging/codecs/metafile/MetafileCodec.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

using namespace imaging;
using namespace testsupport;

namespace {

Span spanOf(const QByteArray& b)
{
    return Span{reinterpret_cast<const unsigned char*>(b.constData()), std::size_t(b.size())};
}

// The colour at a point given as fractions of the picture's size.
QRgb at(const QImage& img, double fx, double fy)
{
    return img.pixel(int(fx * img.width()), int(fy * img.height()));
}

bool near(QRgb c, QRgb want, int tolerance = 40)
{
    return std::abs(qRed(c) - qRed(want)) <= tolerance && std::abs(qGreen(c) - qGreen(want)) <= tolerance
        && std::abs(qBlue(c) - qBlue(want)) <= tolerance;
}

// A placeable WMF made of records: each is a function number and its 16-bit
// parameters (as GDI lists them, last argument first).
class WmfBuilder {
public:
    WmfBuilder(int left, int top, int right, int bottom, int inch) : m_box{left, top, right, bottom}, m_inch(inch) {}
    WmfBuilder& record(int function, std::initializer_list<int> params)
    {
        QByteArray r;
        ByteWriter w(r);
        w.u32le(std::uint32_t(3 + params.size()));
        w.u16le(unsigned(function));
        for (int p : params)
            w.u16le(unsigned(p & 0xFFFF));
        m_records += r;
        ++m_objects;
        return *this;
    }
    WmfBuilder& raw(const QByteArray& r)
    {
        m_records += r;
        return *this;
    }
    WmfBuilder& withSlots(int objectSlots)
    {
        m_slots = objectSlots;
        return *this;
    }
    QByteArray bytes() const
    {
        QByteArray out;
        ByteWriter w(out);
        w.u32le(0x9AC6CDD7);
        w.u16le(0);
        for (int v : m_box)
            w.u16le(unsigned(v & 0xFFFF));
        w.u16le(unsigned(m_inch));
        w.u32le(0);
        w.u16le(0); // checksum: not checked by readers
        const QByteArray records = m_records + QByteArray("\x03\0\0\0\0\0", 6);
        w.u16le(1);
        w.u16le(9);
        w.u16le(0x0300);
        w.u32le(std::uint32_t(9 + records.size() / 2));
        w.u16le(unsigned(m_slots)); // objects
        w.u32le(64);
        w.u16le(0);
        w.bytes(records);
        return out;
    }

private:
    int m_box[4];
    int m_inch;
    int m_slots = 8;
    QByteArray m_records;
    int m_objects = 0;
};

// An EMF file of records with 32-bit parameters; the frame is given in 0.01 mm
// for a reference device of 96 DPI.
class EmfBuilder {
public:
    EmfBuilder(int widthPx, int heightPx) : m_w(widthPx), m_h(heightPx) {}
    EmfBuilder& record(std::uint32_t type, std::initializer_list<std::int64_t> params)
    {
        QByteArray body;
        ByteWriter w(body);
        for (std::int64_t p : params)
            w.u32le(std::uint32_t(p));
        return raw(type, body);
    }
    EmfBuilder& raw(std::uint32_t type, const QByteArray& body)
    {
        ByteWriter w(m_records);
        w.u32le(type);
        w.u32le(std::uint32_t(8 + body.size()));
        w.bytes(body);
        return *this;
    }
    QByteArray bytes() const
    {
        QByteArray out;
        ByteWriter w(out);
        const std::uint32_t mmW = std::uint32_t(m_w * 2540 / 96), mmH = std::uint32_t(m_h * 2540 / 96);
        w.u32le(1);
        w.u32le(88);
        for (std::uint32_t v : {0u, 0u, std::uint32_t(m_w - 1), std::uint32_t(m_h - 1)})
            w.u32le(v);
        for (std::uint32_t v : {0u, 0u, mmW, mmH})
            w.u32le(v);
        w.u32le(0x464D4520);
        w.u32le(0x10000);
        w.u32le(0); // bytes: patched below
        w.u32le(0);
        w.u16le(16); // handles
        w.u16le(0);
        w.u32le(0);
        w.u32le(0);
        w.u32le(0);
        // Reference device: 960 x 960 pixels on 254 x 254 mm, i.e. 96 DPI.
        w.u32le(960);
        w.u32le(960);
        w.u32le(254);
        w.u32le(254);
        w.bytes(m_records);
        w.u32le(14);
        w.u32le(20);
        w.u32le(0);
        w.u32le(0);
        w.u32le(20);
        w.patch32le(48, std::uint32_t(out.size()));
        return out;
    }

private:
    int m_w, m_h;
    QByteArray m_records;
};

QImage play(const QByteArray& file, FileType type)
{
    DecodedPicture out;
    if (type == FileType::WMF)
        metafile::decodeWmf(spanOf(file), out, false);
    else
        metafile::decodeEmf(spanOf(file), out, false);
    return out.image;
}

constexpr QRgb red = 0xFFFF0000, green = 0xFF00FF00, blue = 0xFF0000FF, white = 0xFFFFFFFF, black = 0xFF000000;

} // namespace

TEST(Metafile, RealMetafilesShowTheirShapes)
{
    // Written by LibreOffice from the SVG drawings beside them (see the README
    // there). LibreOffice frames the picture to the drawing, so the probes are
    // in the pixels of that frame at 96 DPI.
    struct Probe {
        int x, y;
        QRgb colour;
    };
    struct Case {
        const char* file;
        FileType type;
        QSize size;  // the header's physical size at 96 DPI
        std::vector<Probe> probes;
    };
    const std::vector<Probe> shapes = {
        {40, 40, red}, {6, 6, red}, {109, 44, blue}, {170, 44, blue}, {124, 44, green},
        {95, 44, white}, {186, 86, white}, {40, 87, white},
    };
    const std::vector<Probe> drawing = {
        {7, 7, red}, {17, 7, blue}, {7, 17, blue}, {37, 37, red},  // the checker bitmap
        {172, 32, 0xFFFFFF00}, {143, 32, black},                   // the yellow circle and its ring
        {55, 64, 0xFF006400},                                      // the polyline
        {180, 90, 0xFFFF00FF},                                     // the magenta rectangle
        {120, 90, white}, {225, 1, white},
    };
    const Case cases[] = {
        {"shapes.wmf", FileType::WMF, QSize(189, 89), shapes},
        {"shapes.emf", FileType::EMF, QSize(189, 89), shapes},
        {"drawing.wmf", FileType::WMF, QSize(226, 106), drawing},
        {"drawing.emf", FileType::EMF, QSize(226, 106), drawing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = fixturePath(QStringLiteral("metafile/") + c.file);
        const DecodedPicture header = readPictureHeader(path);
        EXPECT_EQ(header.params.fileType, c.type);
        EXPECT_EQ(QSize(header.params.width, header.params.height), c.size);
        EXPECT_TRUE(header.image.isNull());
        const DecodedPicture pic = readPicture(path);
        EXPECT_EQ(pic.params.fileType, c.type);
        ASSERT_EQ(pic.image.size(), c.size);
        EXPECT_EQ(pic.image.format(), QImage::Format_RGB888);
        for (const auto& p : c.probes)
            EXPECT_TRUE(near(pic.image.pixel(p.x, p.y), p.colour))
                << "at " << p.x << "," << p.y << ": " << std::hex << pic.image.pixel(p.x, p.y);
    }
    // The text "Orvane" stands between the checker and the circle.
    for (const char* file : {"drawing.wmf", "drawing.emf"}) {
        const QImage img = readPicture(fixturePath(QStringLiteral("metafile/") + file)).image;
        int dark = 0;
        for (int y = 15; y < 40; ++y)
            for (int x = 65; x < 140; ++x)
                dark += qGray(img.pixel(x, y)) < 80;
        EXPECT_GT(dark, 150) << file;
    }
}

TEST(Metafile, WmfAndEmfOfTheSameDrawingAgree)
{
    // Two exports of one drawing go through the two players: one picture.
    for (const char* name : {"shapes", "drawing"}) {
        SCOPED_TRACE(name);
        const QImage wmf = readPicture(fixturePath(QStringLiteral("metafile/%1.wmf").arg(QLatin1String(name)))).image;
        const QImage emf = readPicture(fixturePath(QStringLiteral("metafile/%1.emf").arg(QLatin1String(name)))).image;
        ASSERT_EQ(wmf.size(), emf.size());
        EXPECT_LT(meanChannelDiff(wmf, emf), 3.0);
    }
}

TEST(Metafile, WmfObjectsStatesAndClipping)
{
    // 100 x 100 logical units on a 1-inch box: a 96 x 96 picture.
    WmfBuilder wmf(0, 0, 100, 100, 100);
    wmf.record(0x020B, {0, 0})                  // SetWindowOrg
        .record(0x020C, {100, 100})             // SetWindowExt
        .record(0x02FC, {0, 0x00FF, 0, 0})      // brush 0: red
        .record(0x02FC, {0, 0xFF00, 0, 0})      // brush 1: green
        .record(0x02FA, {5, 0, 0, 0, 0})       // pen 2: null
        .record(0x012D, {2})
        .record(0x012D, {0})
        .record(0x041B, {50, 50, 0, 0})         // red square, top left
        .record(0x01F0, {0})                    // delete red: slot 0 is free again
        .record(0x02FC, {0, 0, 0x00FF, 0})      // brush 0 again: blue
        .record(0x012D, {0})
        .record(0x001E, {})                     // SaveDC
        .record(0x0416, {100, 100, 50, 75})     // IntersectClipRect left 75, top 50
        .record(0x041B, {100, 100, 50, 50})     // blue square, bottom right, clipped to its right half
        .record(0x0127, {-1})                   // RestoreDC: clipping gone
        .record(0x012D, {1})
        .record(0x0418, {100, 50, 50, 0});      // green ellipse, bottom left
    const QImage img = play(wmf.bytes(), FileType::WMF);
    ASSERT_EQ(img.size(), QSize(96, 96));
    EXPECT_TRUE(near(at(img, 0.25, 0.25), red));
    EXPECT_TRUE(near(at(img, 0.60, 0.75), white)); // clipped away
    EXPECT_TRUE(near(at(img, 0.85, 0.75), blue));
    EXPECT_TRUE(near(at(img, 0.25, 0.75), green));
    EXPECT_TRUE(near(at(img, 0.75, 0.25), white));
}

TEST(Metafile, WmfWindowAndViewportMapAsGdiMapsThem)
{
    // A 200 x 100 picture (a placeable box of 200 x 100 units at 96 per inch)
    // whose records set the window and the viewport, then fill a rectangle.
    // Its pixels follow GDI's mapping: device = (logical - window origin) x
    // viewport extent / window extent + viewport origin; the same records in
    // an EMF, whose device is the picture, give the same picture.
    struct Mapping {
        int mode;
        QPoint windowOrg;
        QSize windowExt;
        QPoint viewportOrg;
        QSize viewportExt;
    };
    const struct {
        const char* name;
        Mapping m;
        QRect logical;
        QRect device; // where the rectangle lands: red inside, white around it
    } cases[] = {
        {"the viewport origin moves the drawing", {8, {0, 0}, {20, 10}, {100, 50}, {100, 50}}, {0, 0, 10, 10},
         {100, 50, 50, 50}},
        {"a window origin and a viewport turned upside down", {8, {-10, -5}, {20, 10}, {0, 100}, {200, -100}},
         {0, 0, 10, 5}, {100, 0, 100, 50}},
        {"isotropic: the larger scale gives way", {7, {0, 0}, {10, 10}, {0, 0}, {200, 100}}, {0, 0, 10, 10},
         {0, 0, 100, 100}},
    };
    auto probe = [](const QImage& img, const QRect& device) {
        const QPoint inside = device.center();
        EXPECT_TRUE(near(img.pixel(inside), red)) << "inside at " << inside.x() << "," << inside.y();
        for (const QPoint& out : {device.topLeft() - QPoint(6, 6), device.bottomRight() + QPoint(6, 6),
                                  QPoint(device.left() - 6, inside.y()), QPoint(device.right() + 6, inside.y())})
            if (QRect(0, 0, 200, 100).contains(out)) {
                EXPECT_TRUE(near(img.pixel(out), white)) << "outside at " << out.x() << "," << out.y();
            }
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Mapping& m = c.m;
        WmfBuilder wmf(0, 0, 200, 100, 96);
        wmf.record(0x0103, {m.mode})
            .record(0x020B, {m.windowOrg.y(), m.windowOrg.x()})
            .record(0x020C, {m.windowExt.height(), m.windowExt.width()})
            .record(0x020D, {m.viewportOrg.y(), m.viewportOrg.x()})
            .record(0x020E, {m.viewportExt.height(), m.viewportExt.width()})
            .record(0x02FC, {0, 0x00FF, 0, 0})
            .record(0x012D, {0})
            .record(0x02FA, {5, 0, 0, 0, 0})
            .record(0x012D, {1})
            .record(0x041B, {c.logical.bottom() + 1, c.logical.right() + 1, c.logical.top(), c.logical.left()});
        EmfBuilder emf(200, 100);
        emf.record(17, {m.mode})
            .record(10, {m.windowOrg.x(), m.windowOrg.y()})
            .record(9, {m.windowExt.width(), m.windowExt.height()})
            .record(12, {m.viewportOrg.x(), m.viewportOrg.y()})
            .record(11, {m.viewportExt.width(), m.viewportExt.height()})
            .record(39, {1, 0, 0x0000FF, 0})
            .record(37, {1})
            .record(37, {0x80000008})
            .record(43, {c.logical.left(), c.logical.top(), c.logical.right() + 1, c.logical.bottom() + 1});
        const QImage fromWmf = play(wmf.bytes(), FileType::WMF);
        const QImage fromEmf = play(emf.bytes(), FileType::EMF);
        ASSERT_EQ(fromWmf.size(), QSize(200, 100));
        probe(fromWmf, c.device);
        probe(fromEmf, c.device);
        ASSERT_EQ(fromEmf.size(), fromWmf.size());
        EXPECT_LT(meanChannelDiff(fromWmf, fromEmf), 1.0);
    }

    // Offsetting the viewport origin and scaling its extent, which EMF
    // records only as the values they give.
    WmfBuilder moved(0, 0, 200, 100, 96);
    moved.record(0x020C, {10, 20})
        .record(0x020E, {100, 200})
        .record(0x0412, {2, 1, 2, 1}) // viewport extent x 1/2 on both axes
        .record(0x0211, {0, 100})     // viewport origin + (100, 0)
        .record(0x02FC, {0, 0x00FF, 0, 0})
        .record(0x012D, {0})
        .record(0x02FA, {5, 0, 0, 0, 0})
        .record(0x012D, {1})
        .record(0x041B, {10, 20, 0, 0});
    probe(play(moved.bytes(), FileType::WMF), QRect(100, 0, 100, 50));
}

TEST(Metafile, EmfMappingModesAndWorldTransform)
{
    struct Case {
        const char* name;
        EmfBuilder emf;
        std::vector<std::tuple<double, double, QRgb>> probes;
    };
    auto solid = [](EmfBuilder& e, std::uint32_t rgb) {
        e.record(39, {1, 0, rgb, 0}).record(37, {1}).record(37, {0x80000008}); // brush 1, null pen
    };
    std::vector<Case> cases;
    {
        // Anisotropic: a 10 x 10 window shown on the 200 x 100 viewport.
        EmfBuilder e(200, 100);
        e.record(17, {8}).record(9, {10, 10}).record(11, {200, 100});
        solid(e, 0x0000FF);
        e.record(43, {0, 0, 5, 5});
        cases.push_back({"anisotropic", e, {{0.25, 0.25, red}, {0.75, 0.25, white}, {0.25, 0.75, white}}});
    }
    {
        // HIMETRIC: 0.01 mm units, y growing upwards from the viewport origin.
        EmfBuilder e(200, 100);
        e.record(17, {3}).record(12, {0, 100});
        solid(e, 0x00FF00);
        e.record(43, {0, 1323, 1323, 0}); // 0..13.23 mm = 0..50 px, from the bottom up
        cases.push_back({"himetric", e, {{0.1, 0.75, green}, {0.1, 0.25, white}, {0.5, 0.75, white}}});
    }
    {
        // World transform: scale 2, move by (100, 0).
        EmfBuilder e(200, 100);
        QByteArray xform;
        ByteWriter w(xform);
        for (float f : {2.0f, 0.0f, 0.0f, 2.0f, 100.0f, 0.0f}) {
            std::uint32_t v;
            std::memcpy(&v, &f, 4);
            w.u32le(v);
        }
        e.raw(35, xform);
        solid(e, 0xFF0000);
        e.record(43, {0, 0, 25, 25});
        cases.push_back({"world", e, {{0.6, 0.25, blue}, {0.25, 0.25, white}, {0.6, 0.75, white}, {0.9, 0.25, white}}});
    }
    {
        // Two nested squares as one polygon: a hole with alternate filling,
        // filled through with winding.
        for (int mode : {1, 2}) {
            EmfBuilder e(100, 100);
            e.record(19, {mode});
            solid(e, 0x0000FF);
            e.record(8, {0, 0, 100, 100, 2, 8, 4, 4, 0, 0, 100, 0, 100, 100, 0, 100, 25, 25, 75, 25, 75, 75, 25, 75});
            cases.push_back({mode == 1 ? "alternate" : "winding", e,
                             {{0.1, 0.1, red}, {0.5, 0.5, mode == 1 ? white : red}}});
        }
    }
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage img = play(c.emf.bytes(), FileType::EMF);
        for (const auto& [fx, fy, colour] : c.probes)
            EXPECT_TRUE(near(at(img, fx, fy), colour)) << fx << "," << fy << ": " << std::hex << at(img, fx, fy);
    }
}

TEST(Metafile, EmfBitmapsAndText)
{
    // A bottom-up 24-bit DIB of 2 x 2: bottom row red, green; top row blue, white.
    QByteArray dib;
    ByteWriter d(dib);
    for (std::uint32_t v : {40u, 2u, 2u})
        d.u32le(v);
    d.u16le(1);
    d.u16le(24);
    for (int i = 0; i < 6; ++i)
        d.u32le(0);
    const QByteArray bits("\x00\x00\xFF\x00\xFF\x00\x00\x00"   // bottom row: red, green (BGR) + padding
                          "\xFF\x00\x00\xFF\xFF\xFF\x00\x00",  // top row: blue, white + padding
                          16);
    EmfBuilder e(200, 100);
    // StretchDIBits of the whole bitmap onto the left half.
    QByteArray body;
    ByteWriter w(body);
    for (std::int64_t v : {0, 0, 99, 99, 0, 0, 0, 0, 2, 2})
        w.u32le(std::uint32_t(v));
    const std::uint32_t offBmi = 8 + 72, offBits = offBmi + std::uint32_t(dib.size());
    for (std::uint32_t v : {offBmi, std::uint32_t(dib.size()), offBits, std::uint32_t(bits.size()), 0u, 0x00CC0020u,
                            100u, 100u})
        w.u32le(v);
    body += dib + bits;
    e.raw(81, body);
    // "Hé" in UTF-16 with a 40-pixel font on the right half.
    QByteArray font;
    ByteWriter f(font);
    f.u32le(1);
    for (std::int32_t v : {-40, 0, 0, 0, 700})
        f.u32le(std::uint32_t(v));
    f.u32le(0);
    f.u32le(0);
    for (char16_t c : u"Arial")
        f.u16le(c);
    font += QByteArray(92 + 4 - font.size(), '\0');
    e.raw(82, font).record(37, {1}).record(18, {1}).record(22, {0});
    QByteArray text;
    ByteWriter t(text);
    // Bounds, graphics mode, scales, reference point, characters, string offset,
    // options, rectangle, spacing offset; the string follows at 76.
    for (std::int64_t v : {0, 0, 0, 0, 1, 0, 0, 130, 20, 2, 76, 0, 0, 0, 0, 0, 0})
        t.u32le(std::uint32_t(v));
    t.u16le('H');
    t.u16le(0xE9);
    e.raw(84, text);
    const QImage img = play(e.bytes(), FileType::EMF);
    ASSERT_EQ(img.size(), QSize(200, 100));
    EXPECT_TRUE(near(at(img, 0.1, 0.25), blue, 0));
    EXPECT_TRUE(near(at(img, 0.4, 0.25), white, 0));
    EXPECT_TRUE(near(at(img, 0.1, 0.75), red, 0));
    EXPECT_TRUE(near(at(img, 0.4, 0.75), green, 0));
    int dark = 0;
    for (int y = 20; y < 70; ++y)
        for (int x = 130; x < 200; ++x)
            dark += qGray(img.pixel(x, y)) < 80;
    EXPECT_GT(dark, 200);
    EXPECT_LT(dark, 70 * 50 / 2);
}

TEST(Metafile, HostileMetafilesEndWithinTheWorkBudget)
{
    // 200000 pens created and never deleted in a table of 65535 slots: the
    // table fills, the rest are lost, and the square is still drawn red.
    WmfBuilder objects(0, 0, 100, 100, 100);
    objects.withSlots(65535).record(0x020B, {0, 0}).record(0x020C, {100, 100});
    objects.record(0x02FC, {0, 0x00FF, 0, 0}).record(0x012D, {0}); // brush 0: red, selected
    QByteArray pen;
    ByteWriter pw(pen);
    pw.u32le(8);
    pw.u16le(0x02FA);
    pw.zeros(10);
    QByteArray pens;
    for (int i = 0; i < 200000; ++i)
        pens += pen;
    objects.raw(pens).record(0x041B, {50, 50, 0, 0});
    const QImage img = play(objects.bytes(), FileType::WMF);
    EXPECT_TRUE(near(at(img, 0.25, 0.25), red));
    EXPECT_TRUE(near(at(img, 0.75, 0.75), white));

    // 3000 excluded rectangles: a region of rectangles, which combines
    // cheaply, so the square is drawn with its 3000 holes.
    WmfBuilder clips(0, 0, 1000, 1000, 96);
    clips.record(0x020B, {0, 0}).record(0x020C, {1000, 1000});
    clips.record(0x02FC, {0, 0x00FF, 0, 0}).record(0x012D, {0});
    for (int i = 0; i < 3000; ++i) {
        const int x = i * 37 % 990, y = i * 53 % 990;
        clips.record(0x0415, {y + 7, x + 7, y, x});
    }
    clips.record(0x041B, {1000, 1000, 0, 0});
    const QImage holes = play(clips.bytes(), FileType::WMF);
    EXPECT_EQ(holes.pixel(2, 2), white);               // the first hole, at 0,0
    EXPECT_EQ(holes.pixel(37 + 3, 53 + 3), white);     // the second
    EXPECT_TRUE(near(holes.pixel(20, 20), red));
    int redPixels = 0;
    for (int y = 0; y < 1000; ++y)
        for (int x = 0; x < 1000; ++x)
            redPixels += holes.pixel(x, y) == red;
    EXPECT_GT(redPixels, 1000 * 1000 - 3000 * 49);
    EXPECT_LT(redPixels, 1000 * 1000 - 1000 * 49); // holes overlap here and there

    // The same rectangles under a turned world transform are outlines, each
    // making the clipping outline longer: the file is refused as too complex
    // instead of combining outlines for minutes.
    EmfBuilder turned(1000, 1000);
    QByteArray xform;
    ByteWriter xw(xform);
    for (float f : {0.8f, 0.6f, -0.6f, 0.8f, 300.0f, 0.0f}) {
        std::uint32_t v;
        std::memcpy(&v, &f, 4);
        xw.u32le(v);
    }
    turned.raw(35, xform);
    for (int i = 0; i < 3000; ++i) {
        const int x = i * 37 % 990, y = i * 53 % 990;
        turned.record(29, {x, y, x + 7, y + 7});
    }
    turned.record(43, {0, 0, 1000, 1000});
    try {
        play(turned.bytes(), FileType::EMF);
        ADD_FAILURE() << "drawn";
    } catch (const ImagingError& e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("too complex"))) << e.what();
    }
}

TEST(Metafile, TheDrawingAndThePictureMadeOfItKeepToTheMemoryBudget)
{
    // 1000 x 1000 pixels: drawn on 4 MB of 32-bit pixels, handed on as 3 MB
    // of true colour; both are held at once.
    WmfBuilder wmf(0, 0, 1000, 1000, 96);
    wmf.record(0x02FC, {0, 0x00FF, 0, 0}).record(0x012D, {0}).record(0x041B, {500, 500, 0, 0});
    const struct {
        const char* budgetMb;
        bool read;
    } cases[] = {{"5", false}, {"8", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.budgetMb);
        qputenv("ORVANE_MAX_MEMORY_MB", c.budgetMb);
        try {
            EXPECT_EQ(play(wmf.bytes(), FileType::WMF).size(), QSize(1000, 1000));
            EXPECT_TRUE(c.read);
        } catch (const ImagingError& e) {
            EXPECT_FALSE(c.read) << e.what();
            EXPECT_TRUE(e.message().contains(QLatin1String("ORVANE_MAX_MEMORY_MB"))) << e.what();
        }
    }
    qunsetenv("ORVANE_MAX_MEMORY_MB");
}

TEST(Metafile, DamagedFilesRaiseErrorsAndNeverHang)
{
    const QByteArray wmf = readBytes(fixturePath("metafile/drawing.wmf"));
    const QByteArray emf = readBytes(fixturePath("metafile/drawing.emf"));
    ASSERT_FALSE(wmf.isEmpty());
    ASSERT_FALSE(emf.isEmpty());

    struct Case {
        const char* name;
        QByteArray bytes;
        FileType type;
    };
    QByteArray zeroRecord = WmfBuilder(0, 0, 10, 10, 96).bytes();
    zeroRecord.insert(40, QByteArray("\0\0\0\0\x01\x02", 6)); // a record of size 0
    QByteArray emfLoop = emf;
    const qsizetype first = uchar(emf[4]) | (uchar(emf[5]) << 8); // the header record's size
    for (int i = 4; i < 8; ++i)
        emfLoop[first + i] = 0; // the first record after the header claims size 0
    QByteArray wmfPast = WmfBuilder(0, 0, 10, 10, 96).record(0x041B, {5, 5, 0, 0}).bytes();
    wmfPast[40] = char(0x7F); // the rectangle claims 127 words
    const Case cases[] = {
        {"wmf header cut", wmf.left(30), FileType::WMF},
        {"wmf record cut", wmf.left(wmf.size() / 2 + 1), FileType::WMF},
        {"wmf zero-sized record", zeroRecord, FileType::WMF},
        {"wmf record past the end", wmfPast, FileType::WMF},
        {"emf header cut", emf.left(60), FileType::EMF},
        {"emf record cut", emf.left(emf.size() / 2 + 2), FileType::EMF},
        {"emf zero-sized record", emfLoop, FileType::EMF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(play(c.bytes, c.type), ImagingError);
    }

    // Any prefix of a real file either draws or fails cleanly.
    for (qsizetype n = 0; n < emf.size(); n += 97) {
        DecodedPicture out;
        try {
            metafile::decodeEmf(spanOf(emf.left(n)), out, false);
        } catch (const ImagingError&) {
        }
    }

    // Headers the fuzzers found that ask for gigabytes: scaled down, and the
    // damaged records after them are reported.
    for (const char* name : {"fuzz-huge-frame.emf", "fuzz-huge-box.wmf"}) {
        SCOPED_TRACE(name);
        const QString path = fixturePath(QStringLiteral("metafile/") + name);
        const DecodedPicture header = readPictureHeader(path);
        EXPECT_LE(std::max(header.params.width, header.params.height), 8192);
        EXPECT_LE(std::int64_t(header.params.width) * header.params.height, std::int64_t(1) << 25);
        EXPECT_THROW(readPicture(path), ImagingError);
    }

    // A placeable box of 32767 inch-units per 1 unit per inch: scaled down to the limits.
    const QByteArray huge = WmfBuilder(-32768, -32768, 32767, 32767, 1).record(0x041B, {10, 10, 0, 0}).bytes();
    DecodedPicture out;
    metafile::decodeWmf(spanOf(huge), out, true);
    EXPECT_LE(std::max(out.params.width, out.params.height), 8192);
    EXPECT_LE(std::int64_t(out.params.width) * out.params.height, std::int64_t(1) << 25);
    EXPECT_GT(out.params.width, 0);
}
