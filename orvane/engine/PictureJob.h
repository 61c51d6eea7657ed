#pragma once
#include "JobSettings.h"
#include "WorkingPicture.h"

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

namespace orvane {

class LogoPicture;
class WatermarkContext;

// The steps a picture goes through in a run, in their order. A failure is
// told by the step it happened in; what the run does then is decided in one
// table (FailurePolicy).
enum class PictureStep {
    Find,       // the source file is looked for
    Read,       // decoding, metadata removal
    ChangeDpi,  // the new resolution
    Convert,    // colours and format options for the output
    Encode,     // the encoder makes the file's bytes
    Destination,// the run's own rules about where a picture may go
    Write,      // the bytes reach the destination file
};

// What went wrong, in the step it went wrong in, with the error's own message.
struct StepFailure {
    PictureStep step = PictureStep::Read;
    QString reason;
};

// What the run does after a failure of a step.
struct FailurePolicy {
    bool endsRun = false;  // the run stops; otherwise the picture counts as failed and the run goes on
};
FailurePolicy FailurePolicyOf(PictureStep step);

// The lines that tell a failure in the run's progress: the step's own line
// (for example "Error reading NAME ..."), then the reason.
QStringList FailureLines(const StepFailure& failure, const QString& sourceName);

// The work on one picture that needs nothing of the run's order: read it,
// process it and encode it for the run's output type. Every input is here,
// so any number of pictures can be processed at once on other threads.
struct PictureJob {
    int position = 0;             // in the run's list; the picture's random stream
    QString sourcePath;
    JobSettings settings;         // the options it is processed with
    imaging::FileType outputType = imaging::FileType::JPEG;  // what the source type is compared with
    imaging::FileType encodeType = imaging::FileType::JPEG;  // the writer of the output format's extension
    const LogoPicture* logo = nullptr;
    WatermarkContext* watermark = nullptr;  // the run's; must outlive the job
};

struct ProcessedPicture {
    JobSettings settings;                 // as processed with
    std::optional<StepFailure> failure;   // the step that failed; the later steps did not run
    bool damaged = false;                 // read with its missing part grey
    imaging::FileType sourceType = imaging::FileType::Unknown;
    QStringList stageLines;               // "Resizing output file ..." and the like, in order
    WorkingPicture picture;               // as processed, before encoding
    QByteArray encoded;                   // by the job's writer
    int limitQuality = 0;                 // the quality the size limit chose; 0 when none applied
    qint64 milliseconds = 0;              // spent on this picture

    bool failedIn(PictureStep step) const { return failure && failure->step == step; }
};

// Reads, processes and encodes. Never throws for the picture's own errors:
// they come back in failure.
ProcessedPicture ProcessPicture(const PictureJob& job);

} // namespace orvane
