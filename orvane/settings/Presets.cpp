/*
 * Moves job settings between memory and preset files. Loading and saving both walk jobFields() and
 * use each field's key in one section, so they cover the same keys in the same order. A field is
 * either text, reached through a member pointer, or a number that goes through the integer
 * helpers. Listing works on file names alone and opens no preset.
 */
#include "Presets.h"

#include "IniFile.h"

#include <QCollator>
#include <QDir>
#include <algorithm>

namespace orvane {

namespace {
const QString kSection = QStringLiteral("Setup");
}

QString presetFolder(const QString& programFolder)
{
    return programFolder + QStringLiteral("Data") + QDir::separator();
}

QString presetPath(const QString& programFolder, const QString& name)
{
    return presetFolder(programFolder) + name + QStringLiteral(".set");
}

void LoadPreset(const QString& path, JobSettings& settings, const JobSettings& defaults)
{
    IniFile ini(IniFile::ValueBlanks::Keep);
    ini.load(path);
    for (const JobField& f : jobFields()) {
        const QString key = QLatin1String(f.key);
        if (f.textMember) {
            settings.*f.textMember = ini.readString(kSection, key, defaults.*f.textMember);
            continue;
        }
        const int def = fieldIntValue(defaults, f);
        const auto raw = ini.value(kSection, key);
        // A missing key and text that is no number both end as nullopt and so take def, which then
        // passes through setFieldFromOutside like a stored number.
        const std::optional<int> parsed = raw ? IniFile::parseInteger(*raw) : std::nullopt;
        setFieldFromOutside(settings, f, parsed.value_or(def));
    }
}

void LoadPreset(const QString& path, JobSettings& settings)
{
    LoadPreset(path, settings, defaultJobSettings());
}

void SavePreset(const QString& path, const JobSettings& settings)
{
    IniFile ini(IniFile::ValueBlanks::Keep);
    // Loading first carries over the lines that belong to others. If an existing file cannot be
    // read, load throws here and nothing is written.
    ini.load(path);
    for (const JobField& f : jobFields()) {
        const QString key = QLatin1String(f.key);
        if (f.textMember)
            ini.writeString(kSection, key, settings.*f.textMember);
        else
            ini.writeInteger(kSection, key, fieldIntValue(settings, f));
    }
    ini.save(path, IniFile::Encoding::Utf16LE);
}

QStringList ListPresets(const QString& folder)
{
    QDir dir(folder);
    QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    // Windows file systems list names in collation order; readdir order here
    // is arbitrary, so sort the way a user sees them there.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(entries.begin(), entries.end(), [&](const QFileInfo& a, const QFileInfo& b) {
        return collator.compare(a.fileName(), b.fileName()) < 0;
    });
    QStringList names;
    for (const QFileInfo& fi : entries) {
        const QString name = fi.fileName();
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot < 0 || name.mid(dot).toLower() != QLatin1String(".set"))
            continue;
        // The test above looks at the last dot in any case, this search at the first lower-case
        // match: "a.set.set" gives "a", while "Big.SET" has no match and stays whole.
        const qsizetype at = name.indexOf(QLatin1String(".set"));
        names << (at > 0 ? name.left(at) : name);
    }
    return names;
}

} // namespace orvane
