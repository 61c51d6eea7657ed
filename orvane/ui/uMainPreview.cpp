// The two preview panes of the main window: the source picture, the
// destination preview that runs beside the window with its delayed refresh,
// and the pictures a run writes.
#include "uMain.h"

#include "PreviewWorker.h"
#include "Prompts.h"
#include "widgets/PictureView.h"

#include "orvane/engine/PictureFacts.h"
#include "orvane/engine/ProgramFolder.h"

#include "imaging/ColorManagement.h"
#include "imaging/PictureIO.h"

#include <QDir>
#include <QLabel>
#include <QTimer>

#include <exception>

namespace orvane {

// ---- previews --------------------------------------------------------------------------

QString TfrmMain::informationLine(const imaging::EncodingParams& p, qint64 fileSize) const
{
    return QStringLiteral("Dimensions(px): %1 x %2; Type: %3; Color: %4; File size: %5; DPI: %6")
        .arg(p.width)
        .arg(p.height)
        .arg(FileTypeName(p.fileType), ColorCountText(p.bitsPerPixel()), FormatFileSize(fileSize))
        .arg(p.dpiX);
}

void TfrmMain::ShowPlaceholders()
{
    const QString data = ShippedFolder() + QStringLiteral("Data") + QDir::separator();
    // Without a placeholder file the pane is emptied, so it never goes on
    // showing a picture that has left the list.
    const auto placeholder = [](PictureView* view, const QString& path) {
        view->clear();
        if (!isFile(path))
            return;
        try {
            const imaging::DecodedPicture shown = imaging::readPicture(path);
            view->setPicture(imaging::inSrgb(shown.image, shown.params.metadata.icc));
        } catch (const std::exception&) {
        }
    };
    // A preview still on its way belongs to a picture no longer shown.
    m_preview->cancel();
    DesEnView->unsetCursor();
    placeholder(SrcEnView, data + QStringLiteral("source.bmp"));
    placeholder(DesEnView, data + QStringLiteral("destination.bmp"));
    m_srcParams = imaging::EncodingParams();
    m_desParams = imaging::EncodingParams();
    plSourceHint->setText(QStringLiteral("Original picture"));
    plDestHint->setText(QStringLiteral("Destination picture"));
}

void TfrmMain::RefreshSourcePreview()
{
    if (!isFile(m_current) || !imaging::IsReadableFormat(m_current))
        return;
    try {
        imaging::DecodedPicture picture = imaging::readPicture(m_current);
        SrcEnView->setPicture(imaging::inSrgb(picture.image, picture.params.metadata.icc));
        m_srcParams = picture.params;
        plSourceHint->setText(informationLine(m_srcParams, FileSizeOf(m_current)));
        emit sourcePreviewRefreshed();
    } catch (const std::exception&) {
        // The pane keeps what it showed.
    }
}

void TfrmMain::RefreshDestinationPreview()
{
    if (m_deferRefresh > 0) {
        m_refreshPending = true;
        return;
    }
    // During a run the pane shows the pictures the run writes.
    if (!isFile(m_current) || isRunning())
        return;
    if (m_settings.get().Filter < 0) {
        // Shown before the preview, without asking for a second one.
        ++m_deferRefresh;
        m_options.change([](JobSettings& s) { s.Filter = 0; });
        --m_deferRefresh;
        m_refreshPending = false;
    }
    // The preview runs beside the window; the pane shows the busy cursor
    // until the newest request's result is in.
    m_preview->request(m_current, BaseFolder, m_settings.get(), m_logo);
    DesEnView->setCursor(Qt::BusyCursor);
    emit destinationPreviewRequested();
}

void TfrmMain::destinationPreviewDone(const PreviewResult& result)
{
    DesEnView->unsetCursor();
    if (!result.shown || isRunning())
        return;
    DesEnView->setPicture(result.picture.image);
    m_desParams = result.picture.params;
    QString hint = informationLine(m_desParams, FileSizeOf(result.previewFile));
    if (result.limitQuality > 0)
        hint += QStringLiteral("; Quality: %1").arg(result.limitQuality);
    plDestHint->setText(hint);
    emit destinationPreviewRefreshed();
}

void TfrmMain::destinationPreviewFailed(const QString& message)
{
    DesEnView->unsetCursor();
    prompts().error(this, message);
}

void TfrmMain::showWrittenPicture(const QString& destination, const QImage& picture)
{
    DesEnView->setPicture(picture);
    // The facts of the file as written; a kind Orvane does not read back
    // (PDF) is named by its extension.
    const PictureFacts facts = pictureFactsOrUnknown(destination);
    imaging::EncodingParams p;
    p.width = picture.width();
    p.height = picture.height();
    p.fileType = facts.fileType;
    if (p.fileType == imaging::FileType::Unknown) {
        if (const imaging::FormatInfo* f = imaging::formatForWriteExtension(imaging::fileExtension(destination)))
            p.fileType = f->type;
    }
    p.bitsPerSample = facts.bitsPerPixel > 0 ? facts.bitsPerPixel : picture.depth() == 1 ? 1 : 24;
    p.samplesPerPixel = 1;
    p.dpiX = facts.dpi;
    m_desParams = p;
    plDestHint->setText(informationLine(p, facts.fileSize));
}

void TfrmMain::ScheduleRefresh()
{
    m_tickCount = 0;
    // Enabling a running timer keeps its rhythm.
    if (!m_refreshTimer->isActive())
        m_refreshTimer->start();
}

void TfrmMain::onRefreshTick()
{
    if (!destinationShown())
        return;
    if (m_tickCount < 2) {
        ++m_tickCount;
        return;
    }
    m_refreshTimer->stop();
    m_tickCount = 0;
    RefreshDestinationPreview();
}

} // namespace orvane
