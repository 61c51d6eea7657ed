#include "PictureJob.h"

#include "BatchRun.h"
#include "TargetSize.h"
#include "Watermark.h"
#include "imaging/PictureIO.h"

#include <QElapsedTimer>
#include <new>

namespace orvane {

FailurePolicy FailurePolicyOf(PictureStep step)
{
    switch (step) {
    case PictureStep::Find:
    case PictureStep::Read:
    case PictureStep::ChangeDpi:
    case PictureStep::Destination:
    case PictureStep::Write:
        // The picture's own trouble: one unreadable, oversized or unwritable
        // picture must not cost the thousands after it.
        return {false};
    case PictureStep::Convert:
    case PictureStep::Encode:
        // An output the program cannot make is a fault of the program or of
        // the options, and every later picture would meet it too.
        return {true};
    }
    return {true};
}

QStringList FailureLines(const StepFailure& failure, const QString& sourceName)
{
    QString headline;
    switch (failure.step) {
    case PictureStep::Find:
    case PictureStep::Read:
        headline = QStringLiteral("Error reading ") + sourceName + QStringLiteral(" ...");
        break;
    case PictureStep::ChangeDpi:
        headline = QStringLiteral("Error changing the resolution of ") + sourceName + QStringLiteral(" ...");
        break;
    case PictureStep::Convert:
        headline = QStringLiteral("Error converting the colors of ") + sourceName + QStringLiteral(" ...");
        break;
    case PictureStep::Encode:
    case PictureStep::Write:
        headline = QStringLiteral("Error writing file ...");
        break;
    case PictureStep::Destination:
        // The reason says it all.
        return {failure.reason};
    }
    QStringList lines{headline};
    if (!failure.reason.isEmpty())
        lines << failure.reason;
    return lines;
}

ProcessedPicture ProcessPicture(const PictureJob& job)
{
    QElapsedTimer timer;
    timer.start();
    ProcessedPicture result;
    result.settings = job.settings;
    WatermarkContext fresh;
    WatermarkContext& watermark = job.watermark ? *job.watermark : fresh;
    PictureStep step = PictureStep::Read;
    try {
        WorkingPicture picture = ReadForRun(job.sourcePath, job.settings, job.settings.RemoveExif, &step);
        result.sourceType = picture.params.fileType;
        result.damaged = picture.damaged;
        ApplyStages(picture, job.settings, job.sourcePath, job.logo, job.outputType,
                    [&result](const QString& line) { result.stageLines << line; },
                    watermark.forPicture(job.position), &step);
        // The picture is kept: a destination renamed to another format is
        // encoded again from it.
        result.picture = std::move(picture);
        step = PictureStep::Encode;
        SizedEncoding sized =
            EncodeWithinSize(result.picture.image, result.picture.params, job.encodeType, job.settings.TargetKB);
        if (const QString line = SizeLimitLine(sized, job.settings.TargetKB); !line.isEmpty())
            result.stageLines << line;
        // The chosen quality travels on, so an encoding again (another
        // writer, the preview) starts from it.
        if (const QualityKnob* knob = qualityKnobFor(job.encodeType); knob && sized.quality > 0)
            result.picture.params.*knob->quality = sized.quality;
        result.limitQuality = sized.quality;
        result.encoded = std::move(sized.bytes);
    } catch (const std::bad_alloc&) {
        result.failure = StepFailure{step, QStringLiteral("There is not enough memory for this picture.")};
    } catch (const std::exception& e) {
        result.failure = StepFailure{step, QString::fromUtf8(e.what())};
    }
    result.milliseconds = timer.elapsed();
    return result;
}

} // namespace orvane
