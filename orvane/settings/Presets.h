#pragma once
#include "orvane/engine/JobSettings.h"

#include <QString>
#include <QStringList>

namespace orvane {

// The folder of the presets: program folder + "Data" + separator.
QString presetFolder(const QString& programFolder);
// program folder + "Data/" + name + ".set". Preset names compare without
// regard to letter case: when a preset file of the name in other capitals
// exists, its path is given, so that saving over "MINE" writes Mine.set.
QString presetPath(const QString& programFolder, const QString& name);

// Why a name typed for a new preset cannot be used: empty when it can. A name
// must form a file name of the preset folder that the lists show: no folder
// separators, no characters that other systems refuse in file names, no
// control characters, not "." or "..", and no "." at the start (a hidden file).
QString PresetNameProblem(const QString& name);

// Assigns every stored key, in the order of jobFields(), from the preset file
// at path into settings: missing or invalid values take the key's default
// (from defaults), numbers are clamped as the controls accept them, an index
// outside its list becomes -1. An absent file counts as empty. PDFComp is not
// stored and stays as it is.
void LoadPreset(const QString& path, JobSettings& settings, const JobSettings& defaults);
void LoadPreset(const QString& path, JobSettings& settings);  // defaults = defaultJobSettings()

// Writes every stored key, in order, keeping other lines of an existing file;
// UTF-16 LE with byte-order mark, CR LF; atomic. Throws on failure.
void SavePreset(const QString& path, const JobSettings& settings);

// The names of the preset files (*.set, any case) directly in the folder,
// hidden files and folders skipped. The name is the file name up to the first
// ".set" (lower case); when that does not occur, or only at the very start,
// the whole file name.
QStringList ListPresets(const QString& folder);

} // namespace orvane
