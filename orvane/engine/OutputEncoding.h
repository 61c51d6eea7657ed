#pragma once
#include "JobSettings.h"
#include "WorkingPicture.h"

#include "imaging/FileType.h"

#include <QString>

namespace orvane {

// The columns of the output format table, by OutputFormat index. An index
// outside the list (no choice) acts as JPG.
QString OutputExtension(int outputFormat);          // ".jpg", ".bmp", ...
imaging::FileType OutputFileType(int outputFormat); // the type the source is compared with
QString PreviewFileName(int outputFormat);          // program folder + "Temp.jpg", ...

// The name up to, not including, its last "." followed by the extension; a
// name without "." yields the extension alone.
QString ReplaceExtension(const QString& name, const QString& extension);

// ChangeCase applied to an extension: 0 upper case, 1 lower case, anything
// else unchanged. Only the 26 Latin letters change; every other character
// (accented letters, digits) stays as it is.
QString ChangeExtensionCase(const QString& extension, int changeCase);

// The extension an output file gets: the output format's own extension, or
// the source's extension with its letter case when the source already has the
// output type; then ChangeCase. sourceExtension is as fileExtension() gives
// it, with the dot.
QString OutputFileExtension(const QString& sourceExtension, imaging::FileType sourceType, int outputFormat,
                            int changeCase);

// True when the Output page's colours and options are to be applied: the
// source type differs from the output type, or KeepQuality is off. Otherwise
// the picture keeps the depth, quality and compression it was read with.
bool NeedsOutputConversion(imaging::FileType sourceType, imaging::FileType outputType, bool keepQuality);

// Colour conversion for the chosen output format and its colour field. The
// picture stays true colour in memory after a reduction to n colours; the
// depth in the params tells the writer how to store it.
void ConvertColors(WorkingPicture& picture, const JobSettings& settings);

// Puts the chosen output format's quality or compression into the params.
void ApplyFormatOptions(WorkingPicture& picture, const JobSettings& settings);

// Drops every metadata block, so that nothing of the source is written.
void RemoveMetadata(WorkingPicture& picture);

} // namespace orvane
