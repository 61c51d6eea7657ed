#include "BatchRun.h"

#include "DecodeSize.h"
#include "FileTimes.h"
#include "OrientationAndColour.h"
#include "OutputEncoding.h"
#include "ProgramFolder.h"
#include "RenameTemplate.h"
#include "ResizeGeometry.h"
#include "Watermark.h"
#include "imaging/ColorManagement.h"
#include "imaging/ImagingError.h"
#include "imaging/PictureIO.h"

#include <QDir>
#include <QFileInfo>

namespace orvane {

namespace {

const QString kNoOutputFolder = QStringLiteral("The output folder donot exists, Please create it firstly.");

bool isFile(const QString& path)
{
    return QFileInfo(path).isFile();
}

// The file name the run would write, before the replace question.
struct Destination {
    QString subPath;
    QString path;
};

Destination destinationFor(const QString& sourcePath, imaging::FileType sourceType, const QString& outputFolder,
                           const QString& baseFolder, const JobSettings& settings, int outputFormat)
{
    Destination d;
    d.subPath = SubPathBelow(baseFolder, sourcePath);
    QString name = imaging::fileNameOf(sourcePath);
    if (settings.RenameChecked)
        name = SafeFileName(ExpandRenameTemplate(settings.RnMask, name, settings.StartNo));
    const QString ext =
        OutputFileExtension(imaging::fileExtension(sourcePath), sourceType, outputFormat, settings.ChangeCase);
    d.path = outputFolder + d.subPath + ReplaceExtension(name, ext);
    return d;
}

} // namespace

std::uint32_t BatchObserver::randomSeed()
{
    return textfx::Random::clockSeed();
}

void BatchObserver::pictureDone(const PictureOutcome&) {}

QString SeparatorLine()
{
    return QString(49, QLatin1Char('-'));
}

QString SafeFileName(const QString& name)
{
    QString safe = name;
    for (QChar& c : safe)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() == 0)
            c = QLatin1Char('_');
    if (safe == QLatin1String(".") || safe == QLatin1String(".."))
        safe = QStringLiteral("_");
    return safe;
}

QString SubPathBelow(const QString& baseFolder, const QString& sourcePath)
{
    if (baseFolder.isEmpty() || !QFileInfo(baseFolder).isDir())
        return QString();
    const QString base = AddTrailingBackslash(QDir::cleanPath(baseFolder));
    const QString source = QDir::cleanPath(sourcePath);
    const qsizetype cut = source.lastIndexOf(QLatin1Char('/'));
    const QString folder = source.left(cut + 1);
    // Pictures added from another folder than the base are written straight
    // into the output folder rather than into a mangled sub-path.
    if (!folder.startsWith(base))
        return QString();
    return QDir::toNativeSeparators(folder.mid(base.size()));
}

void CreateSubFolders(const QString& folder, const QString& subPath)
{
    QString path = AddTrailingBackslash(folder);
    const QString sep = QDir::separator();
    qsizetype from = 0;
    for (;;) {
        const qsizetype end = subPath.indexOf(sep, from);
        if (end < 0)
            return;
        path += subPath.mid(from, end - from + 1);
        from = end + 1;
        if (!QFileInfo(path).isDir() && !QDir().mkdir(path))
            return;
    }
}

WorkingPicture ReadForRun(const QString& sourcePath, const JobSettings& settings, bool removeMetadata)
{
    WorkingPicture picture = imaging::readPicture(sourcePath, imaging::ReadScope::Orvane, DecodeSizeHintFor(settings));
    PrepareOrientationAndColour(picture, settings);
    if (removeMetadata)
        RemoveMetadata(picture);
    if (settings.ChangeDPI)
        ApplyNewDPI(picture, settings.NewDPI);
    return picture;
}

void ApplyStages(WorkingPicture& picture, const JobSettings& settings, const QString& sourcePath,
                 const LogoPicture* logo, imaging::FileType outputType,
                 const std::function<void(const QString&)>& line, WatermarkPass pass)
{
    // Errors of resizing and watermarking cost the picture that stage, not the run.
    try {
        if (settings.ResizeChecked) {
            line(QStringLiteral("Resizing output file ..."));
            const bool resized =
                settings.RsMode == 0
                    ? CropToSize(picture, settings.RsWidth, settings.RsHeight, settings.RsAlign, settings.RsValign)
                    : ResampleToSize(picture, settings.RsWidth, settings.RsHeight, settings.RsType,
                                     settings.Filter < 0 ? 0 : settings.Filter, settings.RsNoEnlarge);
            if (resized)
                line(QStringLiteral("Picture resized sucessfully ..."));
        }
        if (settings.WatermarkChecked) {
            line(QStringLiteral("add watermark to output file ..."));
            bool marked = true;
            if (settings.WmType == 0)
                DrawTextWatermark(picture, settings, sourcePath, pass);
            else
                marked = logo && DrawLogoWatermark(picture, settings, *logo, pass.random);
            if (marked)
                line(QStringLiteral("watermark adding sucessfully ..."));
        }
    } catch (const std::exception&) {
    }
    if (NeedsOutputConversion(picture.params.fileType, outputType, settings.KeepQuality)) {
        ConvertColors(picture, settings);
        line(QStringLiteral("Converting colors ..."));
        ApplyFormatOptions(picture, settings);
    }
}

RunResult RunBatch(const QStringList& sources, const QString& baseFolder, BatchObserver& observer)
{
    RunResult result;
    JobSettings settings = observer.currentSettings();
    const QString outputFolder = AddTrailingBackslash(settings.OutputFolder);
    result.outputFolder = outputFolder;
    if (!QFileInfo(outputFolder).isDir()) {
        result.outcome = RunOutcome::NoOutputFolder;
        result.message = kNoOutputFolder;
        observer.runEnded(result);
        return result;
    }

    bool replaceAll = false;
    QDateTime dateValue = QDateTime::currentDateTime();
    const int n = int(sources.size());
    if (settings.Filter < 0)
        observer.filterSetToNone();
    observer.setProgress(0);
    observer.runStarted();
    // The output format, its extension and type are fixed for the whole run.
    const int outputFormat = settings.OutputFormat;
    const imaging::FileType outputType = OutputFileType(outputFormat);
    const auto line = [&observer](const QString& text) { observer.addLine(text); };
    WatermarkContext watermark(observer.randomSeed());
    int current = -1;

    try {
        for (int i = 0; i < n; ++i) {
            current = i;
            if (observer.abortRequested()) {
                observer.clearAbortRequest();
                result.outcome = RunOutcome::Stopped;
                observer.runEnded(result);
                return result;
            }
            settings = observer.currentSettings();
            settings.OutputFormat = outputFormat;
            settings.OutputFolder = outputFolder;
            if (settings.Filter < 0)
                settings.Filter = 0;

            const QString& source = sources[i];
            if (!isFile(source)) {
                ++result.skipped;
                observer.pictureDone({i, PictureStatus::Skipped, QStringLiteral("The file no longer exists.")});
                continue;
            }
            const QString sourceName = imaging::fileNameOf(source);
            const QString sourceExt = imaging::fileExtension(source);
            if (settings.KeepDateTime)
                dateValue = GetCreationTime(source);
            if (observer.lineCount() > 200)
                observer.clearLines();
            if (!imaging::IsReadableFormat(source)) {
                line(QStringLiteral("Error reading ") + sourceName + QStringLiteral(" ..."));
                line(sourceExt.toUpper() + QStringLiteral(" files are not supported ..."));
                line(SeparatorLine());
                ++result.skipped;
                observer.pictureDone(
                    {i, PictureStatus::Skipped, sourceExt.toUpper() + QStringLiteral(" files are not supported.")});
                continue;
            }

            line(QStringLiteral("Reading ") + source + QStringLiteral(" ..."));
            WorkingPicture picture;
            try {
                picture = ReadForRun(source, settings, settings.RemoveExif);
            } catch (const std::exception& e) {
                line(QStringLiteral("Error reading ") + sourceName + QStringLiteral(" ..."));
                line(SeparatorLine());
                ++result.failed;
                observer.pictureDone({i, PictureStatus::Failed, QString::fromUtf8(e.what())});
                continue;
            }
            if (picture.damaged)
                line(QStringLiteral("Warning: ") + sourceName + QStringLiteral(" is damaged; the missing part is grey"));

            Destination dest = destinationFor(source, picture.params.fileType, outputFolder, baseFolder, settings,
                                              outputFormat);
            if (!QFileInfo(outputFolder + dest.subPath).isDir())
                CreateSubFolders(outputFolder, dest.subPath);
            if (settings.RenameChecked)
                observer.startNoRaised(std::min(settings.StartNo + 1, 99999));

            bool skip = false;
            while (!replaceAll && QFileInfo::exists(dest.path)) {
                const ReplaceReply reply =
                    observer.askReplace({dest.path, source, &picture, imaging::fileNameOf(dest.path)});
                if (reply.answer == ReplaceAnswer::Replace)
                    break;
                if (reply.answer == ReplaceAnswer::ReplaceAll) {
                    replaceAll = true;
                    break;
                }
                if (reply.answer == ReplaceAnswer::Skip) {
                    skip = true;
                    break;
                }
                if (reply.answer == ReplaceAnswer::Cancel) {
                    result.outcome = RunOutcome::Stopped;
                    observer.runEnded(result);
                    return result;
                }
                // Rename: the typed name is a file name in the same folder; a
                // name that exists as well is asked about again.
                const QString typed = reply.newName.trimmed();
                if (!typed.isEmpty())
                    dest.path = outputFolder + dest.subPath + SafeFileName(typed);
            }
            if (skip) {
                ++result.skipped;
                observer.pictureDone({i, PictureStatus::Skipped, QStringLiteral("Skipped: %1 exists.").arg(dest.path)});
                continue;
            }

            ApplyStages(picture, settings, source, observer.logo().get(), outputType, line, watermark.forPicture(i));

            line(QStringLiteral("Writing ") + dest.path + QStringLiteral(" ..."));
            // The destination is replaced only once its new content is complete.
            const bool wrote = imaging::writePicture(picture.image, picture.params, dest.path);
            if (wrote && QFileInfo::exists(dest.path)) {
                if (settings.KeepDateTime)
                    SetFileTimes(dest.path, dateValue);
                line(QStringLiteral("File written sucessfully ..."));
                ++result.written;
                observer.recordWrittenFile(dest.path);
                observer.pictureDone({i, PictureStatus::Written, dest.path, &picture});
            } else {
                line(QStringLiteral("Error writing file ..."));
                ++result.failed;
                observer.pictureDone({i, PictureStatus::Failed, QStringLiteral("Error writing %1").arg(dest.path)});
            }
            line(SeparatorLine());
            observer.setProgress(int(100.0L / n * i));
        }
    } catch (const std::exception& e) {
        result.outcome = RunOutcome::Failed;
        result.message = QString::fromUtf8(e.what());
        if (current >= 0) {
            ++result.failed;
            observer.pictureDone({current, PictureStatus::Failed, result.message});
        }
        observer.runEnded(result);
        return result;
    }
    result.outcome = RunOutcome::Finished;
    observer.runEnded(result);
    return result;
}

PreviewResult PreviewPicture(const QString& sourcePath, const QString& baseFolder, const JobSettings& given,
                             const LogoPicture* logo, WatermarkContext* watermark)
{
    PreviewResult result;
    JobSettings settings = given;
    if (settings.Filter < 0)
        settings.Filter = 0;
    const QString outputFolder = AddTrailingBackslash(settings.OutputFolder);
    const imaging::FileType outputType = OutputFileType(settings.OutputFormat);
    if (!isFile(sourcePath) || !imaging::IsReadableFormat(sourcePath))
        return result;

    WorkingPicture picture = ReadForRun(sourcePath, settings, false);
    result.destinationPath =
        destinationFor(sourcePath, picture.params.fileType, outputFolder, baseFolder, settings, settings.OutputFormat)
            .path;
    WatermarkContext fresh;
    ApplyStages(picture, settings, sourcePath, logo, outputType, [](const QString&) {},
                (watermark ? *watermark : fresh).forNextPreview());

    result.previewFile = PreviewFileName(settings.OutputFormat);
    imaging::writePicture(picture.image, picture.params, result.previewFile);
    if (outputType == imaging::FileType::PDF) {
        // A PDF cannot be read back; show the page picture as the PDF holds
        // it, through the JPEG codec when the page is DCT-compressed.
        if (picture.params.pdfCompression == imaging::PdfCompression::Jpeg) {
            const QByteArray jpeg = imaging::encodePicture(picture.image, picture.params, imaging::FileType::JPEG);
            WorkingPicture shown = imaging::decodePicture(
                {reinterpret_cast<const unsigned char*>(jpeg.constData()), std::size_t(jpeg.size())},
                QStringLiteral("page.jpg"), imaging::ReadScope::Orvane, false);
            picture.image = shown.image;
        }
        picture.params.fileType = imaging::FileType::PDF;
        result.picture = std::move(picture);
    } else {
        result.picture = imaging::readPicture(result.previewFile);
        // Shown in the colours its profile describes.
        result.picture.image = imaging::inSrgb(result.picture.image, result.picture.params.metadata.icc);
    }
    result.shown = true;
    return result;
}

} // namespace orvane
