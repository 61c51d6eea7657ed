/*
 * Checks how ini text is decoded, parsed, looked up and written back. Bytes or text are loaded
 * into an IniFile, values are read by section and key without regard to case, and writes edit the
 * kept lines so that toText returns foreign content unchanged. The blanks mode given to the
 * constructor affects how values are read.
 */
#include "orvane/settings/IniFile.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using orvane::IniFile;

TEST(IniFile, ReadsTolerantly)
{
    IniFile ini(IniFile::ValueBlanks::Strip);
    // The text mixes CRLF, LF and a lone CR as line ends, and puts blanks around the header,
    // inside its brackets and around a key. The lone CR after the second WinWidth must end that
    // line, or Name would be swallowed by its value.
    ini.loadFromText(QStringLiteral("Orphan=1\r\n"
                                    "  ; a comment\r\n"
                                    "\t[ setup ]  \r\n"
                                    "\r\n"
                                    "  WINWIDTH =  1024  \n"
                                    "WinWidth=1\r"
                                    "Name=a=b\n"
                                    "no equals sign here\n"
                                    "Hex=0x1F\n"
                                    "Dollar=$ff\n"
                                    "Neg=-12\n"
                                    "Bad=12abc\n"
                                    "Huge=99999999999\n"
                                    "[Other]\n"
                                    "Neg=7\n"));
    EXPECT_EQ(ini.readInteger("Setup", "WinWidth", 0), 1024);  // first occurrence wins, case ignored
    // Only the first equals sign separates key from value, so the second one stays in the text.
    EXPECT_EQ(ini.readString("SETUP", "name", ""), QStringLiteral("a=b"));
    EXPECT_EQ(ini.readInteger("Setup", "Orphan", 5), 5);       // lines before the first section are ignored
    EXPECT_EQ(ini.readInteger("Setup", "Hex", 0), 31);
    EXPECT_EQ(ini.readInteger("Setup", "Dollar", 0), 255);
    EXPECT_EQ(ini.readInteger("Setup", "Neg", 0), -12);
    // A value must be a number as a whole: 12abc does not yield 12 but the caller's default. The
    // next value does not fit a 32-bit integer and is treated the same way.
    EXPECT_EQ(ini.readInteger("Setup", "Bad", 42), 42);
    EXPECT_EQ(ini.readInteger("Setup", "Huge", 42), 42);
    EXPECT_EQ(ini.readInteger("Other", "Neg", 0), 7);
    EXPECT_FALSE(ini.value("Setup", "Missing").has_value());
}

TEST(IniFile, PresetValuesKeepTheBlanksAfterTheEqualsSign)
{
    IniFile keep(IniFile::ValueBlanks::Keep), strip(IniFile::ValueBlanks::Strip);
    const QString text = QStringLiteral("[Setup]\nWmText =  two blanks  \n");
    keep.loadFromText(text);
    strip.loadFromText(text);
    // Keep preserves only the blanks in front of the value; those at the end of the line are
    // dropped in both modes.
    EXPECT_EQ(keep.readString("Setup", "WmText", ""), QStringLiteral("  two blanks"));
    EXPECT_EQ(strip.readString("Setup", "WmText", ""), QStringLiteral("two blanks"));
}

TEST(IniFile, WritingKeepsForeignLinesAndPlacesOfKeys)
{
    IniFile ini;
    ini.loadFromText(QStringLiteral("; written by hand\r\n[Setup]\r\nB=old\r\nForeign=x\r\n\r\n[Mine]\r\nK=v\r\n"));
    // A new key goes after the last key of its section and before the empty line, so the gap ahead
    // of [Mine] stays.
    ini.writeString("Setup", "A", "new");
    // This matches B without regard to case and replaces the line where it stands, taking over the
    // new spelling of the key.
    ini.writeString("setup", "b", "2");
    // A missing section is added at the end, with an empty line put before it because [Mine] had
    // none.
    ini.writeString("Third", "Z", "9");
    EXPECT_EQ(ini.toText(), QStringLiteral("; written by hand\r\n[Setup]\r\nb=2\r\nForeign=x\r\nA=new\r\n\r\n"
                                           "[Mine]\r\nK=v\r\n\r\n[Third]\r\nZ=9\r\n\r\n"));
}

TEST(IniFile, NewFileIsOneSectionFollowedByAnEmptyLine)
{
    IniFile ini;
    ini.writeInteger("Setup", "X", 1);
    // Each line break character becomes one blank, hence two here. Written as it is, the break
    // would split the value and its rest would be read as a separate line.
    ini.writeString("Setup", "Y", "line\r\nbreak");
    EXPECT_EQ(ini.toText(), QStringLiteral("[Setup]\r\nX=1\r\nY=line  break\r\n\r\n"));
}

TEST(IniFile, DecodesByByteOrderMarkOrContent)
{
    const QString text = QStringLiteral("[Setup]\nT=Caf\u00e9 \u65e5\u672c \u20ac\n");
    struct Case {
        const char* what;
        QByteArray bytes;
        QString expected;
    };
    QByteArray le("\xFF\xFE", 2), be("\xFE\xFF", 2);
    // Both encodings carry the same 16-bit units with the bytes swapped: the euro sign U+20AC is
    // AC 20 in little endian and 20 AC in big endian.
    for (QChar c : text) {
        le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    }
    // Without a mark the content decides. In the last case E9 followed by a blank is not valid
    // UTF-8, so the bytes are read as Windows-1252, where 80 is the euro sign. That case leaves
    // out the Japanese characters because the code page has none.
    const Case cases[] = {
        {"UTF-16 LE", le, QStringLiteral("Caf\u00e9 \u65e5\u672c \u20ac")},
        {"UTF-16 BE", be, QStringLiteral("Caf\u00e9 \u65e5\u672c \u20ac")},
        {"UTF-8 BOM", QByteArray("\xEF\xBB\xBF") + text.toUtf8(), QStringLiteral("Caf\u00e9 \u65e5\u672c \u20ac")},
        {"UTF-8", text.toUtf8(), QStringLiteral("Caf\u00e9 \u65e5\u672c \u20ac")},
        {"Windows-1252", QByteArray("[Setup]\r\nT=Caf\xE9 \x80\r\n"), QStringLiteral("Caf\u00e9 \u20ac")},
    };
    for (const auto& c : cases) {
        IniFile ini;
        ini.loadFromBytes(c.bytes);
        EXPECT_EQ(ini.readString("Setup", "T", ""), c.expected) << c.what;
    }
}
