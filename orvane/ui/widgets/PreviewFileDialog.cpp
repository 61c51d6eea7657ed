#include "PreviewFileDialog.h"

#include "imaging/ColorManagement.h"
#include "imaging/PictureIO.h"

#include <QGridLayout>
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
    if (!imaging::isFile(path) || !imaging::IsReadableFormat(path))
        return;
    const QSize inner = m_picture->contentsRect().size();
    try {
        // The pixels come scaled down while they are decoded where the
        // format allows it, so a large photo shows quickly; then in the
        // colours of their profile, as every pane shows pictures.
        const imaging::DecodedPicture read = imaging::readPicture(
            path, imaging::ReadScope::Orvane,
            [inner](const imaging::EncodingParams& header) {
                return QSize(header.width, header.height).scaled(inner, Qt::KeepAspectRatio);
            });
        QImage shown = imaging::inSrgb(read.image, read.params.metadata.icc);
        if (shown.isNull())
            return;
        if (shown.width() > inner.width() || shown.height() > inner.height())
            shown = shown.scaled(inner, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        const QSize size = read.trueSize();
        m_picture->setPixmap(QPixmap::fromImage(shown));
        m_info->setText(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()));
    } catch (const std::exception&) {
        // A file that cannot be shown leaves the pane empty.
    }
}

} // namespace orvane

