/*
 * Turns preset names into .set files of the Data folder and copies job settings to and from them.
 * The table jobFields() drives both directions, so loading and saving cover the same keys in the
 * same order. Values pass through an IniFile that keeps the blanks after the "=", all under one
 * section.
 */
#include "Presets.h"

#include "IniFile.h"

#include "imaging/FileSystem.h"
#include "imaging/ImagingError.h"

#include <QCollator>
#include <QDir>
#include <algorithm>

namespace orvane {

namespace {
const QString kSection = QStringLiteral("Setup");
}

QString presetFolder(const QString& programFolder)
{
    // programFolder must already end with a separator, as none is put in front of "Data".
    return programFolder + QStringLiteral("Data") + QDir::separator();
}

QString presetPath(const QString& programFolder, const QString& name)
{
    const QString folder = presetFolder(programFolder);
    const QString fileName = name + QStringLiteral(".set");
    // An exact match wins over a file in other capitals and spares listing the folder.
    if (imaging::pathExists(folder + fileName))
        return folder + fileName;
    try {
        for (const imaging::FolderEntry& e : imaging::listFolder(folder))
            if (e.kind == imaging::EntryKind::File && e.name.compare(fileName, Qt::CaseInsensitive) == 0)
                return folder + e.name;
    } catch (const imaging::ImagingError&) {
        // No preset folder yet: the name as given.
    }
    return folder + fileName;
}

QString PresetNameProblem(const QString& name)
{
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    bool usable = !name.startsWith(QLatin1Char('.'));
    for (QChar c : name)
        usable = usable && !forbidden.contains(c) && c.unicode() >= 32 && c.unicode() != 127;
    if (usable)
        return QString();
    return QStringLiteral("The name \"%1\" cannot be used for settings: it may not begin with \".\" nor contain "
                          "control characters or any of / \\ : * ? \" < > |.")
        .arg(name);
}

void LoadPreset(const QString& path, JobSettings& settings, const JobSettings& defaults)
{
    IniFile ini(IniFile::ValueBlanks::Keep);
    // A read failure throws here, before any field is assigned.
    ini.load(path);
    for (const JobField& f : jobFields()) {
        const QString key = QLatin1String(f.key);
        if (f.textMember) {
            // A key with nothing after its "=" gives empty text, not the default.
            settings.*f.textMember = ini.readString(kSection, key, defaults.*f.textMember);
            continue;
        }
        const int def = fieldIntValue(defaults, f);
        const auto raw = ini.value(kSection, key);
        const std::optional<int> parsed = raw ? IniFile::parseInteger(*raw) : std::nullopt;
        // The default goes through setFieldFromOutside just as a parsed number does.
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
    // Loaded first so that foreign lines survive. If an existing file cannot be read, this throws
    // and the file is not overwritten.
    ini.load(path);
    for (const JobField& f : jobFields()) {
        const QString key = QLatin1String(f.key);
        if (f.textMember)
            ini.writeString(kSection, key, settings.*f.textMember);
        else
            ini.writeInteger(kSection, key, fieldIntValue(settings, f));
    }
    // The file becomes UTF-16 whatever encoding it was read in.
    ini.save(path, IniFile::Encoding::Utf16LE);
}

QStringList ListPresets(const QString& folder)
{
    std::vector<imaging::FolderEntry> entries;
    try {
        entries = imaging::listFolder(folder);
    } catch (const imaging::ImagingError&) {
        return {};  // no preset folder: no presets
    }
    // Windows file systems list names in collation order; readdir order here
    // is arbitrary, so sort the way a user sees them there.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(entries.begin(), entries.end(), [&](const imaging::FolderEntry& a, const imaging::FolderEntry& b) {
        return collator.compare(a.name, b.name) < 0;
    });
    QStringList names;
    for (const imaging::FolderEntry& entry : entries) {
        const QString& name = entry.name;
        if (entry.kind != imaging::EntryKind::File || name.startsWith(QLatin1Char('.')))
            continue;
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot < 0 || name.mid(dot).toLower() != QLatin1String(".set"))
            continue;
        // The extension test above ignores case but this search does not: "Mine.set" gives "Mine",
        // "a.set.set" gives "a", and "Mine.SET" stays whole. Position 0 cannot occur here, as
        // names that begin with "." were skipped.
        const qsizetype at = name.indexOf(QLatin1String(".set"));
        names << (at > 0 ? name.left(at) : name);
    }
    return names;
}

} // namespace orvane
