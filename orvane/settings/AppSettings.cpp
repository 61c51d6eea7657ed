/*
 * Keeps the preset and window settings in one section of an INI file, with IniFile doing the
 * parsing and writing. Loading and saving must use the same key names, or a saved value is not
 * found again and its default returns.
 */
#include "AppSettings.h"

#include "IniFile.h"

namespace orvane {

namespace {
const QString kSection = QStringLiteral("Setup");
}

QString appSettingsPath(const QString& programFolder)
{
    // Joined without a separator, so programFolder must end with one: "C:/App/" gives
    // "C:/App/Setup.ini".
    return programFolder + QStringLiteral("Setup.ini");
}

AppSettings LoadAppSettings(const QString& programFolder)
{
    IniFile ini(IniFile::ValueBlanks::Strip);
    ini.load(appSettingsPath(programFolder));
    // The member initialisers are the defaults: each read passes the field's current value as its
    // fallback.
    AppSettings s;
    s.SelSettings = ini.readString(kSection, QStringLiteral("SelSettings"), s.SelSettings);
    s.WinWidth = ini.readInteger(kSection, QStringLiteral("WinWidth"), s.WinWidth);
    s.WinHeight = ini.readInteger(kSection, QStringLiteral("WinHeight"), s.WinHeight);
    s.WinState = ini.readInteger(kSection, QStringLiteral("WinState"), s.WinState);
    s.AllowSameFolder = ini.readBool(kSection, QStringLiteral("AllowSameFolder"), s.AllowSameFolder);
    return s;
}

void SaveAppSettings(const QString& programFolder, const AppSettings& s)
{
    const QString path = appSettingsPath(programFolder);
    IniFile ini(IniFile::ValueBlanks::Strip);
    // Must come before the writes, because load discards the lines held so far.
    ini.load(path);
    ini.writeString(kSection, QStringLiteral("SelSettings"), s.SelSettings);
    ini.writeInteger(kSection, QStringLiteral("WinWidth"), s.WinWidth);
    ini.writeInteger(kSection, QStringLiteral("WinHeight"), s.WinHeight);
    ini.writeInteger(kSection, QStringLiteral("WinState"), s.WinState);
    ini.writeBool(kSection, QStringLiteral("AllowSameFolder"), s.AllowSameFolder);
    ini.save(path, IniFile::Encoding::Utf8);
}

} // namespace orvane
