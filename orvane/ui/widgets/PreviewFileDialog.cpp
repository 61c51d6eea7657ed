#include "PreviewFileDialog.h"

#include "imaging/PictureIO.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QVBoxLayout>

#include <exception>

namespace orvane {

PreviewFileDialog::PreviewFileDialog(QWidget* parent, const QString& title, const QString& folder,
                                     const QStringList& filters)
    : QFileDialog(parent, title, folder)
{
    setObjectName(QStringLiteral("OpenPicDlg"));
    setOption(QFileDialog::DontUseNativeDialog);
    setOption(QFileDialog::ReadOnly);
    setFileMode(QFileDialog::ExistingFiles);
    setAcceptMode(QFileDialog::AcceptOpen);
    setNameFilters(filters);
    setSizeGripEnabled(true);

    auto* pane = new QWidget(this);
    pane->setObjectName(QStringLiteral("plPreview"));
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(6, 0, 0, 0);
    m_picture = new QLabel(pane);
    m_picture->setObjectName(QStringLiteral("imgPreview"));
    m_picture->setFixedSize(kPaneSize, kPaneSize);
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->setFrameShape(QFrame::StyledPanel);
    m_picture->setStyleSheet(QStringLiteral("QLabel { background: white; }"));
    m_info = new QLabel(pane);
    m_info->setObjectName(QStringLiteral("lbPreviewInfo"));
    m_info->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_info->setWordWrap(true);
    m_info->setFixedWidth(kPaneSize);
    layout->addWidget(m_picture);
    layout->addWidget(m_info);
    layout->addStretch(1);
    // Qt's own dialog lays itself out in a grid; the pane takes a column of its own.
    if (auto* grid = qobject_cast<QGridLayout*>(this->layout()))
        grid->addWidget(pane, 0, grid->columnCount(), grid->rowCount(), 1);
    connect(this, &QFileDialog::currentChanged, this, &PreviewFileDialog::showPreview);
    // Wide enough that the list's size and date columns are not cut beside the pane.
    resize(sizeHint().expandedTo(QSize(960, 520)));
}

void PreviewFileDialog::showPreview(const QString& path)
{
    m_picture->clear();
    m_info->clear();
    if (!QFileInfo(path).isFile() || !imaging::IsReadableFormat(path))
        return;
    const QSize inner = m_picture->contentsRect().size();
    try {
        // The header gives the size; the pixels come scaled down while they
        // are decoded where the format allows it, so a large photo shows quickly.
        const imaging::DecodedPicture header = imaging::readPictureHeader(path);
        QImage shown;
        QImageReader reader(path);
        if (reader.canRead() && header.params.width > 0 && header.params.height > 0) {
            reader.setScaledSize(QSize(header.params.width, header.params.height).scaled(inner, Qt::KeepAspectRatio)
                                     .boundedTo(QSize(header.params.width, header.params.height)));
            shown = reader.read();
        }
        if (shown.isNull()) {
            const QImage full = imaging::readPicture(path).image;
            shown = full.width() > inner.width() || full.height() > inner.height()
                ? full.scaled(inner, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                : full;
        }
        if (shown.isNull())
            return;
        m_picture->setPixmap(QPixmap::fromImage(shown));
        m_info->setText(QStringLiteral("%1 x %2").arg(header.params.width).arg(header.params.height));
    } catch (const std::exception&) {
        // A file that cannot be shown leaves the pane empty.
    }
}

} // namespace orvane
