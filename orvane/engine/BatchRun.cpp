#include "BatchRun.h"

#include "DecodeSize.h"
#include "FileTimes.h"
#include "OrientationAndColour.h"
#include "OutputEncoding.h"
#include "ProgramFolder.h"
#include "RenameTemplate.h"
#include "ResizeGeometry.h"
#include "RunAhead.h"
#include "RunPlan.h"
#include "TargetSize.h"
#include "Watermark.h"
#include "imaging/ColorManagement.h"
#include "imaging/FileSystem.h"
#include "imaging/ImagingError.h"
#include "imaging/PictureIO.h"

#include <QDir>
#include <QHash>
#include <QThread>

#include <algorithm>
#include <optional>

namespace orvane {

namespace {

const QString kNoOutputFolder = QStringLiteral("The output folder donot exists, Please create it firstly.");

bool isFile(const QString& path)
{
    return imaging::isFile(path);
}

// The file a path names, the same for every path that leads to it (links,
// "..", doubled separators); empty when nothing is there.
QString fileIdentity(const QString& path)
{
    return imaging::canonicalPath(path);
}

// The writer the extension of a destination asks for, if any.
std::optional<imaging::FileType> writerFor(const QString& path)
{
    if (const imaging::FormatInfo* format = imaging::formatForWriteExtension(imaging::fileExtension(path)))
        return format->type;
    return std::nullopt;
}

// Whether a picture processed with one set of options comes out as it would
// with the other: StartNo names the file, it does not change the picture.
bool sameProcessing(JobSettings processed, const JobSettings& now)
{
    processed.StartNo = now.StartNo;
    return processed == now;
}

// One run: the state that lives while RunBatch executes, and its steps.
class Run {
public:
    Run(const QStringList& sources, const QString& baseFolder, BatchObserver& observer, int workers,
        std::optional<ListShare> share)
        : m_sources(sources), m_baseFolder(baseFolder), m_observer(observer),
          m_workers(std::clamp(workers, 1, std::max(1, int(sources.size())))), m_share(share)
    {
        for (int i = 0; i < int(sources.size()); ++i)
            if (!m_share || m_share->holds(i))
                m_rows.push_back(i);
    }

    RunResult execute()
    {
        start();
        if (m_result.outcome != RunOutcome::NoOutputFolder)
            rows();
        // Nothing works on the run's pictures any more once the front end hears it has ended.
        m_ahead.reset();
        m_observer.runEnded(m_result);
        return m_result;
    }

private:
    enum class Flow { Next, Stop };

    void start()
    {
        JobSettings settings = m_observer.currentSettings();
        m_outputFolder = AddTrailingBackslash(settings.OutputFolder);
        m_result.outputFolder = m_outputFolder;
        // An empty folder would be the root of the file system.
        if (settings.OutputFolder.isEmpty() || !imaging::isDir(m_outputFolder)) {
            m_result.outcome = RunOutcome::NoOutputFolder;
            m_result.message = kNoOutputFolder;
            return;
        }
        m_dateValue = QDateTime::currentDateTime();
        if (settings.Filter < 0)
            m_observer.filterSetToNone();
        m_observer.setProgress(0);
        m_observer.runStarted();
        // The output format, its extension and type are fixed for the whole run.
        m_outputFormat = settings.OutputFormat;
        m_outputType = OutputFileType(m_outputFormat);
        m_encodeType = writerFor(QStringLiteral("x") + OutputExtension(m_outputFormat)).value_or(m_outputType);
        m_logo = m_observer.logo();
        m_watermark = std::make_unique<WatermarkContext>(m_observer.randomSeed());
        m_ahead = std::make_unique<RunAhead>(m_workers);
        m_firstStartNo = settings.StartNo;
        JobSettings planned = settings;
        planned.OutputFolder = m_outputFolder;
        m_plan = std::make_unique<ListPlan>(m_sources, m_baseFolder, planned, m_share);
    }

    void rows()
    {
        int current = -1;
        try {
            for (int k = 0; k < int(m_rows.size()); ++k) {
                current = m_rows[std::size_t(k)];
                if (m_observer.abortRequested()) {
                    m_observer.clearAbortRequest();
                    m_result.outcome = RunOutcome::Stopped;
                    return;
                }
                fillAhead(k);
                if (commit(current) == Flow::Stop)
                    return;
            }
        } catch (const std::exception& e) {
            // Any error no step answers for ends the run with its message.
            m_result.outcome = RunOutcome::Failed;
            m_result.message = QString::fromUtf8(e.what());
            if (current >= 0) {
                ++m_result.failed;
                m_observer.pictureDone({current, PictureStatus::Failed, m_result.message});
            }
            return;
        }
        m_result.outcome = RunOutcome::Finished;
    }

    // The options for row i as they stand now.
    JobSettings settingsNow(int i)
    {
        JobSettings s = m_observer.currentSettings();
        s.OutputFormat = m_outputFormat;
        s.OutputFolder = m_outputFolder;
        if (s.Filter < 0)
            s.Filter = 0;
        // A share cannot know how many pictures of the other shares were
        // read: a picture's number is its place in the whole list.
        if (m_share)
            s.StartNo = StartNoAtRow(m_firstStartNo, i);
        return s;
    }

    PictureJob jobFor(int i, const JobSettings& settings) const
    {
        return {i, m_sources[i], settings, m_outputType, m_encodeType, m_logo.get(), m_watermark.get()};
    }

    // Hands the pictures up to `workers` rows of the run ahead of its k-th
    // to the workers, with the options as they are now. At most that many
    // pictures are held at once.
    void fillAhead(int k)
    {
        const int n = int(m_rows.size());
        while (m_nextAhead < n && m_nextAhead < k + m_workers) {
            const int row = m_rows[std::size_t(m_nextAhead)];
            const QString& source = m_sources[row];
            if (isFile(source) && imaging::IsReadableFormat(source))
                m_ahead->submit(row, [job = jobFor(row, settingsNow(row))] { return ProcessPicture(job); });
            ++m_nextAhead;
        }
    }

    // The picture processed with the options in force now: the one made
    // ahead when its options are still these, else made again.
    ProcessedPicture processed(int i, const JobSettings& settings)
    {
        if (m_ahead->holds(i)) {
            ProcessedPicture ahead = m_ahead->take(i);
            if (sameProcessing(ahead.settings, settings))
                return ahead;
        }
        return ProcessPicture(jobFor(i, settings));
    }

    void line(const QString& text) { m_observer.addLine(text); }

    // The one place a failed step becomes the lines the user sees and the
    // count of the run.
    Flow fail(int i, const StepFailure& failure, const QString& destination = {})
    {
        for (const QString& l : FailureLines(failure, imaging::fileNameOf(m_sources[i])))
            line(l);
        ++m_result.failed;
        PictureOutcome outcome{i, PictureStatus::Failed, failure.reason};
        outcome.destination = destination;
        m_observer.pictureDone(outcome);
        if (FailurePolicyOf(failure.step).endsRun) {
            m_result.outcome = RunOutcome::Failed;
            m_result.message = failure.reason;
            return Flow::Stop;
        }
        line(SeparatorLine());
        if (failure.step == PictureStep::Write)
            progressAfter(i);
        return Flow::Next;
    }

    void progressAfter(int i) { m_observer.setProgress(int(100.0L / int(m_sources.size()) * i)); }

    Flow commit(int i)
    {
        const JobSettings settings = settingsNow(i);
        const QString& source = m_sources[i];
        if (m_observer.lineCount() > 200)
            m_observer.clearLines();
        if (!isFile(source)) {
            if (m_ahead->holds(i))
                m_ahead->take(i);
            return fail(i, {PictureStep::Find, QStringLiteral("The file does not exist.")});
        }
        const QString sourceName = imaging::fileNameOf(source);
        if (settings.KeepDateTime)
            m_dateValue = GetCreationTime(source);
        if (!imaging::IsReadableFormat(source)) {
            const QString ext = imaging::fileExtension(source).toUpper();
            line(QStringLiteral("Error reading ") + sourceName + QStringLiteral(" ..."));
            line(ext + QStringLiteral(" files are not supported ..."));
            line(SeparatorLine());
            ++m_result.skipped;
            m_observer.pictureDone({i, PictureStatus::Skipped, ext + QStringLiteral(" files are not supported.")});
            return Flow::Next;
        }

        line(QStringLiteral("Reading ") + source + QStringLiteral(" ..."));
        ProcessedPicture p = processed(i, settings);
        if (p.failedIn(PictureStep::Read) || p.failedIn(PictureStep::ChangeDpi))
            return fail(i, *p.failure);
        if (p.damaged)
            line(QStringLiteral("Warning: ") + sourceName + QStringLiteral(" is damaged; the missing part is grey"));

        Destination dest = FindDestination(source, p.sourceType, m_outputFolder, m_baseFolder, settings);
        if (!imaging::isDir(m_outputFolder + dest.subPath))
            CreateSubFolders(m_outputFolder, dest.subPath);
        if (settings.RenameChecked)
            m_observer.startNoRaised(std::min(settings.StartNo + 1, 99999));

        bool skip = false;
        if (const std::optional<Flow> stop = settleDestination(i, settings, dest, skip))
            return *stop;
        if (skip) {
            ++m_result.skipped;
            PictureOutcome outcome{i, PictureStatus::Skipped, QStringLiteral("Skipped: %1 exists.").arg(dest.path)};
            outcome.destination = dest.path;
            m_observer.pictureDone(outcome);
            return Flow::Next;
        }

        for (const QString& l : p.stageLines)
            line(l);
        if (p.failedIn(PictureStep::Convert))
            return fail(i, *p.failure, dest.path);
        line(QStringLiteral("Writing ") + dest.path + QStringLiteral(" ..."));
        return write(i, settings, p, dest.path);
    }

    // The replace question and the run's own rules for the destination. Sets
    // skip for the answer Skip; returns the flow when the picture ends here.
    std::optional<Flow> settleDestination(int i, const JobSettings& settings, Destination& dest, bool& skip)
    {
        // Shares decide by the plan, not by what is on the disk: another
        // share may not have written its picture yet, or may be writing it now.
        if (m_share) {
            if (const int first = m_plan->claimant(i, dest.path); first >= 0)
                return fail(i, {PictureStep::Destination,
                                QStringLiteral("%1 is also the destination of %2, earlier in the list")
                                    .arg(imaging::fileNameOf(dest.path), m_sources[first])},
                            dest.path);
        }
        std::optional<WorkingPicture> asRead;
        for (;;) {
            const QString id = fileIdentity(dest.path);
            if (id.isEmpty())
                return std::nullopt;
            if (m_plan->readerOf(i, dest.path) >= 0)
                return fail(i, {PictureStep::Destination, imaging::fileNameOf(dest.path)
                                                              + QStringLiteral(" is still to be processed in this run")},
                            dest.path);
            const auto earlier = m_writtenBy.constFind(id);
            const bool ofThisRun = earlier != m_writtenBy.cend();
            if (ofThisRun && !m_observer.asksBeforeReplacingFilesOfThisRun())
                return fail(i, {PictureStep::Destination,
                                QStringLiteral("%1 was already written in this run, from %2")
                                    .arg(imaging::fileNameOf(dest.path), *earlier)},
                            dest.path);
            if (!ofThisRun && m_replaceAll)
                return std::nullopt;

            // The question shows the picture as read, before resizing.
            if (!asRead && m_observer.showsReplacePicture()) {
                try {
                    asRead = ReadForRun(m_sources[i], settings, settings.RemoveExif);
                } catch (const std::exception&) {
                    asRead = WorkingPicture{};
                }
            }
            const ReplaceReply reply = m_observer.askReplace(
                {dest.path, m_sources[i], asRead ? &*asRead : nullptr, imaging::fileNameOf(dest.path),
                 ofThisRun ? *earlier : QString()});
            switch (reply.answer) {
            case ReplaceAnswer::Replace:
                return std::nullopt;
            case ReplaceAnswer::ReplaceAll:
                m_replaceAll = true;
                return std::nullopt;
            case ReplaceAnswer::Skip:
                skip = true;
                return std::nullopt;
            case ReplaceAnswer::Cancel:
                m_result.outcome = RunOutcome::Stopped;
                return Flow::Stop;
            case ReplaceAnswer::Rename: {
                // The typed name is a file name in the same folder; a name
                // that exists as well is asked about again.
                const QString typed = reply.newName.trimmed();
                if (!typed.isEmpty())
                    dest.path = m_outputFolder + dest.subPath + SafeFileName(typed);
                break;
            }
            }
        }
    }

    Flow write(int i, const JobSettings& settings, const ProcessedPicture& p, const QString& path)
    {
        // The writer follows the destination's extension, which a typed name may have changed.
        const std::optional<imaging::FileType> writer = writerFor(path);
        if (!writer)
            return fail(i, {PictureStep::Write, QStringLiteral("No picture format is written as \"%1\".")
                                                    .arg(imaging::fileExtension(path))}, path);
        QByteArray bytes;
        if (*writer == m_encodeType) {
            if (p.failedIn(PictureStep::Encode))
                return fail(i, *p.failure, path);
            bytes = p.encoded;
        } else {
            try {
                bytes = EncodeWithinSize(p.picture.image, p.picture.params, *writer, settings.TargetKB).bytes;
            } catch (const std::exception& e) {
                return fail(i, {PictureStep::Encode, QString::fromUtf8(e.what())}, path);
            }
        }
        // The destination is replaced only once its new content is complete.
        try {
            imaging::writeFileAtomically(path, bytes);
        } catch (const std::exception& e) {
            return fail(i, {PictureStep::Write, QString::fromUtf8(e.what())}, path);
        }
        if (!imaging::pathExists(path))
            return fail(i, {PictureStep::Write, QStringLiteral("The file is not there after writing.")}, path);
        if (settings.KeepDateTime)
            SetFileTimes(path, m_dateValue);
        line(QStringLiteral("File written sucessfully ..."));
        ++m_result.written;
        m_writtenBy.insert(fileIdentity(path), m_sources[i]);
        m_observer.recordWrittenFile(path);
        PictureOutcome outcome{i, PictureStatus::Written, path, &p.picture};
        outcome.size = p.picture.image.size();
        outcome.bytes = bytes.size();
        outcome.milliseconds = p.milliseconds;
        outcome.destination = path;
        outcome.quality = p.limitQuality;
        m_observer.pictureDone(outcome);
        line(SeparatorLine());
        progressAfter(i);
        return Flow::Next;
    }

    const QStringList& m_sources;
    const QString m_baseFolder;
    BatchObserver& m_observer;
    const int m_workers;
    RunResult m_result;

    QString m_outputFolder;
    int m_outputFormat = 0;
    imaging::FileType m_outputType = imaging::FileType::JPEG;
    imaging::FileType m_encodeType = imaging::FileType::JPEG;
    QDateTime m_dateValue;
    bool m_replaceAll = false;
    std::shared_ptr<const LogoPicture> m_logo;
    std::unique_ptr<WatermarkContext> m_watermark;
    std::unique_ptr<RunAhead> m_ahead;
    int m_nextAhead = 0;                    // in m_rows
    const std::optional<ListShare> m_share;
    std::vector<int> m_rows;                // the rows of the list this run handles
    int m_firstStartNo = 1;
    std::unique_ptr<ListPlan> m_plan;
    QHash<QString, QString> m_writtenBy;    // file identity -> the source written there
};

} // namespace

std::uint32_t BatchObserver::randomSeed()
{
    return textfx::Random::clockSeed();
}

void BatchObserver::pictureDone(const PictureOutcome&) {}

bool BatchObserver::showsReplacePicture()
{
    return true;
}

bool BatchObserver::asksBeforeReplacingFilesOfThisRun()
{
    return true;
}

int DefaultWorkerCount()
{
    return std::max(1, QThread::idealThreadCount());
}

Destination FindDestination(const QString& sourcePath, imaging::FileType sourceType, const QString& outputFolder,
                            const QString& baseFolder, const JobSettings& settings)
{
    Destination d;
    d.subPath = SubPathBelow(baseFolder, sourcePath);
    QString name = imaging::fileNameOf(sourcePath);
    if (settings.RenameChecked)
        name = SafeFileName(ExpandRenameTemplate(settings.RnMask, name, settings.StartNo));
    const QString ext = OutputFileExtension(imaging::fileExtension(sourcePath), sourceType, settings.OutputFormat,
                                            settings.ChangeCase);
    d.path = outputFolder + d.subPath + ReplaceExtension(name, ext);
    return d;
}

QString SeparatorLine()
{
    return QString(49, QLatin1Char('-'));
}

// Keeps a name inside its folder: separators and null characters become "_", so "a/b" gives "a_b",
// and the special names "." and ".." become "_". An empty name stays empty.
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
    if (baseFolder.isEmpty() || !imaging::isDir(baseFolder))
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
        if (!imaging::isDir(path) && !imaging::makeDir(path))
            return;
    }
}

WorkingPicture ReadForRun(const QString& sourcePath, const JobSettings& settings, bool removeMetadata,
                          PictureStep* reached)
{
    PictureStep step = PictureStep::Read;
    PictureStep& at = reached ? *reached : step;
    at = PictureStep::Read;
    WorkingPicture picture = imaging::readPicture(sourcePath, imaging::ReadScope::Orvane, DecodeSizeHintFor(settings));
    PrepareOrientationAndColour(picture, settings);
    if (removeMetadata)
        RemoveMetadata(picture);
    if (settings.ChangeDPI) {
        at = PictureStep::ChangeDpi;
        ApplyNewDPI(picture, settings.NewDPI);
    }
    return picture;
}

void ApplyStages(WorkingPicture& picture, const JobSettings& settings, const QString& sourcePath,
                 const LogoPicture* logo, imaging::FileType outputType,
                 const std::function<void(const QString&)>& line, WatermarkPass pass, PictureStep* reached)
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
        if (reached)
            *reached = PictureStep::Convert;
        ConvertColors(picture, settings);
        line(QStringLiteral("Converting colors ..."));
        ApplyFormatOptions(picture, settings);
    }
}

RunResult RunBatch(const QStringList& sources, const QString& baseFolder, BatchObserver& observer, int workers,
                   std::optional<ListShare> share)
{
    return Run(sources, baseFolder, observer, workers, share).execute();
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
    result.destinationPath = FindDestination(sourcePath, picture.params.fileType, outputFolder, baseFolder, settings).path;
    WatermarkContext fresh;
    ApplyStages(picture, settings, sourcePath, logo, outputType, [](const QString&) {},
                (watermark ? *watermark : fresh).forNextPreview());

    result.previewFile = PreviewFileName(settings.OutputFormat);
    // Encoded as the run encodes, the size limit included, so that the view
    // shows the quality the limit chose and the size it gives.
    const imaging::FileType previewType = writerFor(result.previewFile).value_or(outputType);
    const SizedEncoding sized = EncodeWithinSize(picture.image, picture.params, previewType, settings.TargetKB);
    result.limitQuality = sized.quality;
    if (const QualityKnob* knob = qualityKnobFor(previewType); knob && sized.quality > 0)
        picture.params.*knob->quality = sized.quality;
    imaging::writeFileAtomically(result.previewFile, sized.bytes);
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
