#pragma once
#include "JobSettings.h"
#include "PictureJob.h"
#include "RunPlan.h"
#include "WorkingPicture.h"

#include <QDateTime>
#include <QSize>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace orvane {

class LogoPicture;
struct WatermarkPass;
class WatermarkContext;

// The replace question's answers.
enum class ReplaceAnswer { Replace, ReplaceAll, Skip, Cancel, Rename };

struct ReplaceQuestion {
    QString existingPath;          // the destination that exists
    QString sourcePath;
    const WorkingPicture* working; // as read (after metadata removal and the DPI change), before resizing
    QString proposedName;          // the destination's file name
    QString writtenBy = {};        // the source this run already wrote there; empty for a file from before the run
};

struct ReplaceReply {
    ReplaceAnswer answer = ReplaceAnswer::Skip;
    QString newName;  // for Rename: the name as typed
};

enum class RunOutcome {
    Finished,          // every row was handled: the front end offers to open the output folder
    Stopped,           // Abort or Cancel
    Failed,            // an error ended the run (message in RunResult)
    NoOutputFolder,    // the output folder does not exist; nothing was done
};

struct RunResult {
    RunOutcome outcome = RunOutcome::Finished;
    QString message;   // Failed / NoOutputFolder: the text to show
    QString outputFolder;
    int written = 0;
    int failed = 0;    // unreadable sources and files that could not be written
    int skipped = 0;   // unsupported extensions, missing sources, answered Skip
};

// What became of one picture of the list.
enum class PictureStatus { Written, Skipped, Failed };

struct PictureOutcome {
    int index = 0;                            // the picture's position in the list
    PictureStatus status = PictureStatus::Written;
    QString reason;                           // Written: the file written; otherwise why
    const WorkingPicture* picture = nullptr;  // Written: the picture as it was written
    QSize size = {};                          // Written: the picture's size in the file
    qint64 bytes = 0;                         // Written: the file's size
    qint64 milliseconds = 0;                  // the time spent reading, processing and encoding it
    QString destination = {};                 // where it went or would have gone; empty before that was known
    int quality = 0;                          // Written: the quality the size limit chose; 0 when none applied
};

// The front end of a run: the progress dialog and the window in Orvane, the
// console in orvane-batch. The run may call it from a worker thread; every
// method must be safe to call from there, and askReplace blocks the run until
// the user has answered.
class BatchObserver {
public:
    virtual ~BatchObserver() = default;

    // The options as they stand now. Called at the start of the run and again
    // before each picture, so a change made between pictures applies to the
    // pictures that follow.
    virtual JobSettings currentSettings() = 0;
    // The run has used StartNo for a renamed picture: the front end stores the
    // raised number so that the next currentSettings() returns it.
    virtual void startNoRaised(int newStartNo) = 0;
    // The Filter holds no choice: the front end sets it to "None", visibly.
    virtual void filterSetToNone() = 0;
    // The logo of the logo watermark, or null when none has been read.
    virtual std::shared_ptr<const LogoPicture> logo() = 0;
    // The seed of the run's random watermark placement; by default the
    // clock's. The same seed and list give the same pictures.
    virtual std::uint32_t randomSeed();

    virtual void runStarted() = 0;             // show the progress display
    virtual int lineCount() = 0;               // lines in the detail list (kept between runs)
    virtual void clearLines() = 0;
    virtual void addLine(const QString& line) = 0;
    virtual void setProgress(int percent) = 0;
    virtual bool abortRequested() = 0;
    virtual void clearAbortRequest() = 0;
    virtual ReplaceReply askReplace(const ReplaceQuestion& question) = 0;
    // Whether askReplace shows the picture: without it the run does not
    // read the picture again for the question. By default it does.
    virtual bool showsReplacePicture();
    // A destination that this run has already written: true (the default)
    // asks the replace question again, whatever Replace All said; false
    // leaves the picture unwritten and failed, for a front end where nobody
    // may be watching.
    virtual bool asksBeforeReplacingFilesOfThisRun();
    // One picture is done (written, skipped or failed); by default nothing.
    // The picture lives only during the call.
    virtual void pictureDone(const PictureOutcome& outcome);
    // One written file for the processing log; failures are the front end's to ignore.
    virtual void recordWrittenFile(const QString& destinationPath) = 0;
    // The run is over: hide the dialogs, then react to the outcome.
    virtual void runEnded(const RunResult& result) = 0;
};

// Runs the batch over the sources in order. BaseFolder (with a trailing
// separator, or empty) keeps the sub-folders of the sources below it. Up to
// `workers` pictures are read, processed and encoded at once, ahead of the
// picture whose turn it is; everything the front end sees (lines, numbers,
// questions, the log) and every file written is the same for any number.
// The observer is called from the calling thread only.
// With a share, only its rows are handled (the others are not reported) and
// each is numbered and placed as in the run of the whole list (ListShare).
RunResult RunBatch(const QStringList& sources, const QString& baseFolder, BatchObserver& observer, int workers = 1,
                   std::optional<ListShare> share = std::nullopt);

// The number of pictures a run processes at once to use every core.
int DefaultWorkerCount();

// Where the run writes a source of this type with these options, before any
// replace question: output folder + sub-path below the base folder + the
// source's or the template's name with the output extension.
struct Destination {
    QString subPath;
    QString path;
};
Destination FindDestination(const QString& sourcePath, imaging::FileType sourceType, const QString& outputFolder,
                            const QString& baseFolder, const JobSettings& settings);

// The separator line between pictures: 49 hyphens.
QString SeparatorLine();

// Walks subPath segment by segment below folder, creating each missing folder;
// the first failure ends the walk quietly. Text after the last separator is ignored.
void CreateSubFolders(const QString& folder, const QString& subPath);

// The sub-path of a source below the base folder ("2019/" for
// /photos/2019/a.jpg below /photos/), empty when the base folder is empty,
// does not exist, or does not hold the source.
QString SubPathBelow(const QString& baseFolder, const QString& sourcePath);

// Makes a typed or expanded name a plain file name: separators and ".."
// components cannot lead out of the output folder.
QString SafeFileName(const QString& name);

// ---- The work on one picture, independent of the run's order -----------------

// Reading with the run's preparation: turned upright and in sRGB where the
// output would lose the orientation or profile, metadata removed when asked,
// new DPI. Throws ImagingError when the source cannot be read, and the error
// of the step that failed otherwise; `reached`, when given, holds the step
// under way.
WorkingPicture ReadForRun(const QString& sourcePath, const JobSettings& settings, bool removeMetadata,
                          PictureStep* reached = nullptr);

// Resize and watermark (errors inside are caught as the run requires), then
// colours and format options. Progress lines go to the sink. The pass is the
// picture's share of its run's watermark context; `reached` as above.
void ApplyStages(WorkingPicture& picture, const JobSettings& settings, const QString& sourcePath,
                 const LogoPicture* logo, imaging::FileType outputType,
                 const std::function<void(const QString&)>& line, WatermarkPass pass,
                 PictureStep* reached = nullptr);

// ---- The single-picture preview --------------------------------------------

struct PreviewResult {
    bool shown = false;         // false: the source is missing or of an unreadable type; nothing changed
    WorkingPicture picture;     // as encoded and read back, its pixels in sRGB for the screen
    QString destinationPath;    // where the run would write this picture
    QString previewFile;        // the scratch file in the program folder
    int limitQuality = 0;       // the quality the size limit chose; 0 when none applied
};

// The run's pipeline for one picture, written to the preview file of the
// output format and read back. Errors are not caught. The watermark context
// is the preview's own, kept by its owner from one preview to the next; null
// gives a fresh one.
PreviewResult PreviewPicture(const QString& sourcePath, const QString& baseFolder, const JobSettings& settings,
                             const LogoPicture* logo, WatermarkContext* watermark = nullptr);

} // namespace orvane
