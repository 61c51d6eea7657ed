/*
 * Renders one picture of a list through the preview run and shows the result with zoom, drag
 * scrolling and a status bar of facts. A step by button or key updates FIndex, copies the matching
 * path to FSourcePath and calls render, which fetches the settings anew, hands the picture to the
 * ZoomPictureView and then fills the panels. FZoom survives a step; the view keeps its own copy,
 * set through setZoom. The constructor builds the widgets before FormCreate picks the entry, and
 * the first render waits until the window has been shown.
 */
#include "uView.h"

#include "PreviewWorker.h"
#include "widgets/UiLook.h"

#include "Prompts.h"

#include "orvane/engine/BatchRun.h"
#include "orvane/engine/OutputEncoding.h"
#include "orvane/engine/PictureFacts.h"
#include "orvane/engine/SharedSettings.h"
#include "orvane/engine/Watermark.h"

#include "imaging/FileSystem.h"

#include <QGuiApplication>
#include <QScreen>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvane {

namespace {

// The toolbar pictures, drawn here so they scale with the device pixel ratio.
enum class Glyph { Previous, Next, Larger, Smaller, Original, Close };

// Draws on a 24 by 24 unit grid and scales the painter, so one set of coordinates serves both
// sizes: at 48 pixels the factor is 2 and the arrow tip at (4, 12) lands on (8, 24). Qt picks the
// pixmap that suits the requested size and pixel ratio.
QIcon glyphIcon(Glyph glyph)
{
    QIcon icon;
    for (const int size : {24, 48}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / 24.0, size / 24.0);
        const QColor ink(40, 80, 150);
        const QColor fill(90, 150, 220);
        p.setPen(QPen(ink, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        switch (glyph) {
        case Glyph::Previous:
        case Glyph::Next: {
            QPainterPath arrow;
            arrow.moveTo(4, 12);
            arrow.lineTo(12, 4);
            arrow.lineTo(12, 8.5);
            arrow.lineTo(20, 8.5);
            arrow.lineTo(20, 15.5);
            arrow.lineTo(12, 15.5);
            arrow.lineTo(12, 20);
            arrow.closeSubpath();
            // Next is the same arrow mirrored: x becomes 24 - x, so the tip moves from 4 to 20.
            // The shift has to come before the negative scale, or the arrow would land left of the
            // pixmap.
            if (glyph == Glyph::Next) {
                p.translate(24, 0);
                p.scale(-1, 1);
            }
            p.setBrush(fill);
            p.drawPath(arrow);
            break;
        }
        case Glyph::Larger:
        case Glyph::Smaller:
        case Glyph::Original:
            p.setBrush(QColor(235, 243, 252));
            p.drawEllipse(QRectF(3, 3, 13, 13));
            p.setPen(QPen(ink, 3, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(15, 15), QPointF(21, 21));
            p.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap));
            if (glyph == Glyph::Original) {
                QFont f(QStringLiteral("Liberation Sans"));
                f.setPixelSize(7);
                f.setBold(true);
                p.setFont(f);
                p.setPen(ink);
                p.drawText(QRectF(3, 3, 13, 13), Qt::AlignCenter, QStringLiteral("1:1"));
            } else {
                p.drawLine(QPointF(6.5, 9.5), QPointF(12.5, 9.5));
                if (glyph == Glyph::Larger)
                    p.drawLine(QPointF(9.5, 6.5), QPointF(9.5, 12.5));
            }
            break;
        case Glyph::Close:
            p.setPen(QPen(QColor(170, 40, 40), 3, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(6, 6), QPointF(18, 18));
            p.drawLine(QPointF(18, 6), QPointF(6, 18));
            break;
        }
        // Painting must end before the pixmap is copied into the icon.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// The bar owns the button. It takes no focus, so after a click the arrow keys still reach the
// dialog's key handler.
QToolButton* addButton(QToolBar* bar, const char* name, Glyph glyph, const QString& hint)
{
    auto* button = new QToolButton(bar);
    button->setObjectName(QLatin1String(name));
    button->setIcon(glyphIcon(glyph));
    button->setToolTip(hint);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    bar->addWidget(button);
    return button;
}

void paintChequer(QPainter& p, const QRect& r)
{
    static const QPixmap tile = [] {
        QPixmap t(16, 16);
        t.fill(Qt::white);
        QPainter tp(&t);
        tp.fillRect(0, 0, 8, 8, QColor(204, 204, 204));
        tp.fillRect(8, 8, 8, 8, QColor(204, 204, 204));
        return t;
    }();
    // Passing the corner of r as the offset ties the pattern to the viewport's origin, not to r:
    // with r starting at x = 130 the tile starts at its column 2 (130 mod 16), so the squares stay
    // put when the painted part changes.
    p.drawTiledPixmap(r, tile, r.topLeft());
}

} // namespace

// ---- ZoomPictureView ----------------------------------------------------------

ZoomPictureView::ZoomPictureView(QWidget* parent) : QAbstractScrollArea(parent)
{
    viewport()->setAutoFillBackground(true);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, Qt::white);
    viewport()->setPalette(pal);
    viewport()->setCursor(Qt::OpenHandCursor);
    // Without focus the scroll area does not take the arrow keys, which the viewer uses to step
    // through the list.
    setFocusPolicy(Qt::NoFocus);
}

void ZoomPictureView::setPicture(const QImage& picture)
{
    m_picture = picture;
    updateScrollBars();
    viewport()->update();
}

void ZoomPictureView::setZoom(int percent)
{
    // The zoom is a divisor below and in paintEvent, so it must stay positive. An unchanged value
    // needs no work.
    if (percent <= 0 || percent == m_zoom)
        return;
    // Keep the point at the centre of the view in place.
    const double fx = (horizontalScrollBar()->value() + viewport()->width() / 2.0) / m_zoom;
    const double fy = (verticalScrollBar()->value() + viewport()->height() / 2.0) / m_zoom;
    m_zoom = percent;
    // The ranges must be updated first, since setValue clamps to them. For a 1000 pixel wide
    // picture in a 400 wide view at 100 percent, scrolled to 300, fx is (300 + 200) / 100 = 5; at
    // 200 percent the new value is 5 * 200 - 200 = 800, within the new range of 0 to 1600.
    updateScrollBars();
    horizontalScrollBar()->setValue(int(fx * m_zoom - viewport()->width() / 2.0));
    verticalScrollBar()->setValue(int(fy * m_zoom - viewport()->height() / 2.0));
    viewport()->update();
}

void ZoomPictureView::updateScrollBars()
{
    // The product is formed in 64 bits so that it cannot overflow before the division. A picture
    // smaller than the view gets the range 0 to 0, and paintEvent centres it.
    const qint64 w = qint64(m_picture.width()) * m_zoom / 100;
    const qint64 h = qint64(m_picture.height()) * m_zoom / 100;
    const QSize area = viewport()->size();
    horizontalScrollBar()->setRange(0, int(qMax<qint64>(0, w - area.width())));
    verticalScrollBar()->setRange(0, int(qMax<qint64>(0, h - area.height())));
    horizontalScrollBar()->setPageStep(area.width());
    verticalScrollBar()->setPageStep(area.height());
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(20);
}

void ZoomPictureView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void ZoomPictureView::paintEvent(QPaintEvent*)
{
    if (m_picture.isNull())
        return;
    QPainter p(viewport());
    const QSize area = viewport()->size();
    const int w = int(qint64(m_picture.width()) * m_zoom / 100);
    const int h = int(qint64(m_picture.height()) * m_zoom / 100);
    // Centred while smaller than the view, scrolled otherwise.
    const int x = w < area.width() ? (area.width() - w) / 2 : -horizontalScrollBar()->value();
    const int y = h < area.height() ? (area.height() - h) / 2 : -verticalScrollBar()->value();
    // A tiny picture at low zoom can round to 0, for example 5 pixels at 10 percent; at least one
    // pixel is drawn.
    const QRect target(x, y, qMax(1, w), qMax(1, h));
    const QRect visible = target.intersected(viewport()->rect());
    if (visible.isEmpty())
        return;
    if (m_picture.hasAlphaChannel())
        paintChequer(p, visible);
    // Only the visible part of the source is scaled, so a large zoom stays cheap.
    const double scale = m_zoom / 100.0;
    // The visible part is mapped back to picture coordinates. Scrolled to 300 at 200 percent,
    // target.x() is -300 and visible.x() is 0, so the source starts at 300 / 2 = 150.
    const QRectF source((visible.x() - target.x()) / scale, (visible.y() - target.y()) / scale,
                        visible.width() / scale, visible.height() / scale);
    p.setRenderHint(QPainter::SmoothPixmapTransform, m_zoom < 100);
    p.drawImage(QRectF(visible), m_picture, source);
}

void ZoomPictureView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    m_dragging = true;
    m_dragStart = event->position().toPoint();
    // Both start positions stay fixed for the whole drag and each move is worked out from them, so
    // no error builds up when a scroll bar hits its end.
    m_scrollStart = {horizontalScrollBar()->value(), verticalScrollBar()->value()};
    viewport()->setCursor(Qt::ClosedHandCursor);
}

void ZoomPictureView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return QAbstractScrollArea::mouseMoveEvent(event);
    // The picture follows the pointer, so the scroll value moves the other way: from 100, a drag
    // 30 pixels to the right gives 70.
    const QPoint delta = event->position().toPoint() - m_dragStart;
    horizontalScrollBar()->setValue(m_scrollStart.x() - delta.x());
    verticalScrollBar()->setValue(m_scrollStart.y() - delta.y());
}

void ZoomPictureView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_dragging) {
        m_dragging = false;
        viewport()->setCursor(Qt::OpenHandCursor);
        return;
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

// ---- TfrmView -----------------------------------------------------------------

TfrmView::TfrmView(const QStringList& paths, int current, const SharedSettings& settings, const QString& baseFolder,
                   std::shared_ptr<const LogoPicture> logo, QWidget* parent)
    : TfrmView(paths, current, [&settings] { return settings.get(); }, baseFolder, std::move(logo), parent)
{
}

// m_settings is called at each render. When it comes from the other constructor it holds a
// reference, so that SharedSettings object must outlive the dialog; the logo is kept alive by the
// shared pointer.
TfrmView::TfrmView(const QStringList& paths, int current, SettingsGetter settings, const QString& baseFolder,
                   std::shared_ptr<const LogoPicture> logo, QWidget* parent)
    : QDialog(parent, look::viewerFrame),
      m_paths(paths), m_settings(std::move(settings)), m_baseFolder(baseFolder), m_logo(std::move(logo))
{
    setObjectName(QStringLiteral("frmView"));
    setWindowTitle(QStringLiteral("View Result"));
    setFont(look::uiFont());
    resize(761, 577);
    setFocusPolicy(Qt::StrongFocus);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* coolBar = new QWidget(this);
    coolBar->setObjectName(QStringLiteral("CoolBarView"));
    auto* coolLayout = new QHBoxLayout(coolBar);
    coolLayout->setContentsMargins(2, 1, 2, 1);
    ToolBarView = new QToolBar(coolBar);
    ToolBarView->setObjectName(QStringLiteral("ToolBarView"));
    ToolBarView->setIconSize(QSize(24, 24));
    ToolBarView->setFocusPolicy(Qt::NoFocus);
    coolLayout->addWidget(ToolBarView);
    layout->addWidget(coolBar);

    ToolBtnPre = addButton(ToolBarView, "ToolBtnPre", Glyph::Previous, QStringLiteral("Previous picture"));
    ToolBtnPre->setProperty("Tag", -1);
    ToolBtnNext = addButton(ToolBarView, "ToolBtnNext", Glyph::Next, QStringLiteral("Next picture"));
    ToolBtnNext->setProperty("Tag", 1);
    ToolBarView->addSeparator();
    ToolBtnZoomOut = addButton(ToolBarView, "ToolBtnZoomOut", Glyph::Smaller, QStringLiteral("Zoom Out"));
    ToolBtnZoomIn = addButton(ToolBarView, "ToolBtnZoomIn", Glyph::Larger, QStringLiteral("Zoom In"));
    ToolBtnZoom = addButton(ToolBarView, "ToolBtnZoom", Glyph::Original, QStringLiteral("Original size view"));
    ToolBarView->addSeparator();
    ToolBtnExit = addButton(ToolBarView, "ToolBtnExit", Glyph::Close, QStringLiteral("Close"));

    ImageEnView = new ZoomPictureView(this);
    ImageEnView->setObjectName(QStringLiteral("ImageEnView"));
    ImageEnView->setAccessibleName(QStringLiteral("Result picture"));
    layout->addWidget(ImageEnView, 1);

    SBarView = new QStatusBar(this);
    SBarView->setObjectName(QStringLiteral("SBarView"));
    SBarView->setSizeGripEnabled(true);
    const int widths[5] = {180, 90, 100, 120, 50};
    for (int i = 0; i < 5; ++i) {
        m_panels[i] = new QLabel(SBarView);
        m_panels[i]->setObjectName(QStringLiteral("SBarViewPanel%1").arg(i));
        m_panels[i]->setMinimumWidth(widths[i]);
        if (i < 4)
            m_panels[i]->setFixedWidth(widths[i]);
        m_panels[i]->setTextInteractionFlags(Qt::TextSelectableByMouse);
        SBarView->addWidget(m_panels[i], i == 4 ? 1 : 0);
    }
    layout->addWidget(SBarView);

    connect(ToolBtnPre, &QToolButton::clicked, this, &TfrmView::ToolBtnPreClick);
    connect(ToolBtnNext, &QToolButton::clicked, this, &TfrmView::ToolBtnPreClick);
    connect(ToolBtnZoomOut, &QToolButton::clicked, this, &TfrmView::ToolBtnZoomOutClick);
    connect(ToolBtnZoomIn, &QToolButton::clicked, this, &TfrmView::ToolBtnZoomInClick);
    connect(ToolBtnZoom, &QToolButton::clicked, this, &TfrmView::ToolBtnZoomClick);
    connect(ToolBtnExit, &QToolButton::clicked, this, &TfrmView::ToolBtnExitClick);

    // The selected entry, or the first when none is selected.
    FIndex = current;
    FormCreate();
}

// An index outside the list falls back to the first entry: -1 gives 0, and so does 7 in a list of
// 3. With an empty list FSourcePath stays empty and both step buttons are disabled.
void TfrmView::FormCreate()
{
    FZoom = 100;
    FCount = int(m_paths.size());
    if (FCount == 0) {
        FIndex = 0;
        enableButtons();
        return;
    }
    if (FIndex < 0 || FIndex >= FCount)
        FIndex = 0;
    FSourcePath = m_paths[FIndex];
}

void TfrmView::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A show event can come again, for example after the window was minimised; centring and the
    // first render must not be repeated.
    if (!m_shownOnce) {
        m_shownOnce = true;
        look::centreOnScreen(this);
        // Rendered once the window is on screen, so a slow picture or an
        // error box does not hold up its appearance.
        QTimer::singleShot(0, this, &TfrmView::FormShow);
    }
}

void TfrmView::FormShow()
{
    if (imaging::isFile(FSourcePath))
        render();
    enableButtons();
}

void TfrmView::enableButtons()
{
    // With an empty list there is nothing to step to in either direction.
    ToolBtnPre->setEnabled(FIndex != 0 && FCount > 0);
    ToolBtnNext->setEnabled(FIndex + 1 != FCount && FCount > 0);
}

void TfrmView::render()
{
    try {
        const JobSettings settings = m_settings();
        PreviewResult preview = RunPreview(FSourcePath, m_baseFolder, settings, m_logo.get(), &m_watermark);
        FDestPath = preview.destinationPath;
        if (preview.shown) {
            m_shown = std::move(preview.picture);
            ImageEnView->setPicture(m_shown.image);
            ImageEnView->setZoom(FZoom);
        }
        // FPreviewFile must be set before ShowPictureInfo, which reads the file size from it.
        FPreviewFile = PreviewFileName(settings.OutputFormat);
        ShowPictureInfo();
    } catch (const std::exception& e) {
        prompts().error(this, QString::fromUtf8(e.what()));
    }
}

void TfrmView::ShowPictureInfo()
{
    // With no picture the parameters mean nothing, so the panels are cleared and only the
    // destination path is given.
    if (m_shown.image.isNull()) {
        for (QLabel* panel : m_panels)
            panel->clear();
        m_panels[4]->setText(imaging::displayPath(FDestPath));
        return;
    }
    const imaging::EncodingParams& params = m_shown.params;
    m_panels[0]->setText(QStringLiteral("Dimensions(px): %1 x %2").arg(params.width).arg(params.height));
    m_panels[1]->setText(QStringLiteral("Type: ") + FileTypeName(params.fileType));
    // The colour depth is passed as bits per pixel: 8 bits in 3 samples gives 24.
    m_panels[2]->setText(QStringLiteral("Color: ") + ColorCountText(params.bitsPerSample * params.samplesPerPixel));
    m_panels[3]->setText(QStringLiteral("File size: ") + FormatFileSize(FileSizeOf(FPreviewFile)));
    m_panels[4]->setText(imaging::displayPath(FDestPath));
    m_panels[4]->setToolTip(imaging::displayPath(FDestPath));
}

QString TfrmView::panelText(int panel) const
{
    return panel >= 0 && panel < 5 ? m_panels[panel]->text() : QString();
}

// Only the sign of tag counts, and the index moves by one at most, without wrapping. At either end
// it stays put and the same entry is rendered again. An empty list must return early, since
// m_paths[FIndex] would be out of range.
void TfrmView::step(int tag)
{
    if (FCount == 0)
        return;
    if (tag < 0 && FIndex > 0)
        --FIndex;
    else if (tag > 0 && FIndex < FCount - 1)
        ++FIndex;
    enableButtons();
    FSourcePath = m_paths[FIndex];
    render();
}

void TfrmView::ToolBtnPreClick()
{
    // sender() is null when the slot is called directly and not through a signal; that counts as a
    // step back.
    const QObject* button = sender();
    step(button ? button->property("Tag").toInt() : -1);
}

void TfrmView::ToolBtnZoomOutClick()
{
    // Steps of 10 from 100 stop at 10, so these clicks do not bring the zoom to 0, which setZoom
    // would ignore.
    if (FZoom > 10) {
        FZoom -= 10;
        ImageEnView->setZoom(FZoom);
    }
}

void TfrmView::ToolBtnZoomInClick()
{
    if (FZoom < 500) {
        FZoom += 10;
        ImageEnView->setZoom(FZoom);
    }
}

void TfrmView::ToolBtnZoomClick()
{
    // FZoom is reset along with the view, or the next zoom step would go on from the old value.
    FZoom = 100;
    ImageEnView->setZoom(FZoom);
}

void TfrmView::ToolBtnExitClick()
{
    accept();
}

void TfrmView::FormKeyDown(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        step(-1);
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        step(1);
        break;
    default:
        // Other keys go to QDialog, so Escape still closes the window.
        QDialog::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TfrmView::keyPressEvent(QKeyEvent* event)
{
    FormKeyDown(event);
}

} // namespace orvane
