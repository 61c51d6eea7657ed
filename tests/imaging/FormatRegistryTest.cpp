/*
 * Checks with plain strings, so no file has to exist, how a path yields a file name and an
 * extension, how the extension settles readability and the writer, and that the format list holds
 * no type twice.
 */
#include "imaging/FormatRegistry.h"

#include <gtest/gtest.h>

using namespace imaging;

TEST(FormatRegistry, ReadableExtensionsFollowTheFileTypeTable)
{
    struct Case {
        const char* path;
        bool readable;
    };
    // Case is ignored and the last dot of the file name decides: archive.tar.gz is judged by .gz,
    // and dir.jpg/README has no extension at all.
    const Case cases[] = {
        {"/p/photo.jpg", true},      {"/p/photo.JPE", true},    {"/p/a.Tiff", true},   {"/p/scan.g3f", true},
        {"/p/x.cur", true},          {"/p/x.wmf", true},        {"/p/x.emf", true},    {"/p/x.dcx", true},
        {"/p/x.psd", true},          {"/p/x.pix", true},        {"/p/x.j2c", true},    {"/p/x.wbmp", true},
        {"/p/x.ps", false},          {"/p/x.eps", false},       {"/p/x.pdf", false},   {"/p/x.dds", false},
        {"/p/x.jfif", false},        {"/p/x.txt", false},       {"/p/README", false},  {"/p/dir.jpg/README", false},
        {"/p/archive.tar.gz", false}, {"/p/photo.jpg.", false}, {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsReadableFormat(QString::fromUtf8(c.path)), c.readable) << c.path;
}

TEST(FormatRegistry, ExtensionIsTakenFromTheFileNameOnly)
{
    EXPECT_EQ(fileExtension("/pics/2019.holiday/IMG_1"), QString());
    EXPECT_EQ(fileExtension("/pics/archive.tar.gz"), QStringLiteral(".gz"));
    EXPECT_EQ(fileExtension("/pics/.profile"), QStringLiteral(".profile"));
    EXPECT_EQ(fileNameOf("/pics/a.b/c.JPG"), QStringLiteral("c.JPG"));
}

TEST(FormatRegistry, WritersAreChosenByExtensionInAnyCase)
{
    // The leading dot is optional. An extension without a writer gives nullptr, even a readable
    // one such as .cur, so callers must test the result before using it.
    EXPECT_EQ(formatForWriteExtension(".JPEG")->type, FileType::JPEG);
    EXPECT_EQ(formatForWriteExtension("tif")->type, FileType::TIFF);
    EXPECT_EQ(formatForWriteExtension(".EPS")->type, FileType::PS);
    EXPECT_EQ(formatForWriteExtension(".pdf")->type, FileType::PDF);
    EXPECT_EQ(formatForWriteExtension(".cur"), nullptr);
    EXPECT_EQ(formatForWriteExtension(".wmf"), nullptr);
    EXPECT_EQ(formatForWriteExtension(".xyz"), nullptr);
}

TEST(FormatRegistry, EveryTypeIsListedOnce)
{
    for (const auto& f : formats()) {
        int count = 0;
        // Each entry also meets itself, so a count of 1 means no other entry shares its type.
        for (const auto& g : formats())
            count += g.type == f.type;
        EXPECT_EQ(count, 1) << f.name.toStdString();
    }
}
