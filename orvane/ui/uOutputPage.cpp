/*
 * Builds the page of output options and switches its per-format part. The constructor creates the
 * controls, stacks one small page per format in pcFormat and lays everything out in a grid;
 * showFormatPage then picks the stacked page by the index of the format box. The two therefore
 * have to keep the same order. The public pointers refer to widgets owned by their Qt parents, so
 * code using them must not delete them or keep them beyond the page's life.
 */
#include "uOutputPage.h"

#include "widgets/FileEdit.h"
#include "widgets/FormParts.h"

#include "orvane/engine/JobSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QStackedWidget>

#include <algorithm>

namespace orvane {

using namespace form;

namespace {

// The captions share one width, so the per-format box lines up with the
// boxes above it.
constexpr int kCaptionWidth = 100;

} // namespace

TOutputPage::TOutputPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("spOutput"));
    auto* g = pageGrid(this);
    lbOutputFormat = caption(this, "lbOutputFormat", QStringLiteral("Output Format:"));
    cbOutputFormat = choiceBox(this, "cbOutputFormat", choices::OutputFormat(), 240);
    lbOutputFolder = caption(this, "lbOutputFolder", QStringLiteral("Destination Folder:"));
    edtOutputFolder = named(new FileEdit(FileEdit::Kind::Folder, this), "edtOutputFolder");
    edtOutputFolder->setDialogTitle(QStringLiteral("Select destination folder:"));

    pcFormat = named(new QStackedWidget(this), "pcFormat");
    struct FormatPage {
        const char* page;
        const char* label;
        const char* labelName;
        const char* box;
        QComboBox** member;
        const QStringList& items;
    };
    // The order here becomes the page index in pcFormat, so it must follow the order of
    // choices::OutputFormat(). A new format needs its row at the same position in both. WebP and
    // AVIF offer the same quality choices as JPEG.
    const FormatPage pages[] = {
        {"tsJPEG", "Jpg quality:", "lbJPEG_Quality", "cbJPEG_Quality", &cbJPEG_Quality, choices::JPEGQuality()},
        {"tsBMP", "Bmp colors:", "lbBmpColor", "cbBmpColor", &cbBmpColor, choices::BmpColor()},
        {"tsPNG", "Png compression:", "lbPNG_Compression", "cbPNG_Compression", &cbPNG_Compression,
         choices::PNGComp()},
        {"tsTIFF", "Tif compression:", "lbTIFF_Compression", "cbTIFF_Compression", &cbTIFF_Compression,
         choices::TIFFComp()},
        {"tsGIF", "Gif colors:", "lbGIFColor", "cbGIFColor", &cbGIFColor, choices::GIFColor()},
        {"tsPCX", "Pcx colors:", "lbPCXColor", "cbPCXColor", &cbPCXColor, choices::PCXColor()},
        {"tsTGA", "Tga colors:", "lbTGAColor", "cbTGAColor", &cbTGAColor, choices::TGAColor()},
        {"tsPDF", "Pdf compression:", "lbPDFCompression", "cbPDFCompression", &cbPDFCompression,
         choices::PDFComp()},
        {"tsWEBP", "Webp quality:", "lbWebPQuality", "cbWebPQuality", &cbWebPQuality, choices::JPEGQuality()},
        {"tsAVIF", "Avif quality:", "lbAVIFQuality", "cbAVIFQuality", &cbAVIFQuality, choices::JPEGQuality()},
    };
    // Each row yields a page with a caption and a box; the box is stored through fp.member into
    // the matching field, which stays null until its row is reached.
    for (const FormatPage& fp : pages) {
        auto* page = named(new QWidget(pcFormat), fp.page);
        auto* row = new QHBoxLayout(page);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        auto* label = caption(page, fp.labelName, QString::fromLatin1(fp.label));
        label->setFixedWidth(kCaptionWidth);
        *fp.member = choiceBox(page, fp.box, fp.items, 170);
        row->addWidget(label);
        row->addWidget(*fp.member);
        // The two pages with a second option keep it on the same line.
        if (fp.member == &cbWebPQuality) {
            // Rows are told apart by the address of their field, so this test does not depend on
            // their order or captions.
            cbWebPLossless = checkBox(page, "cbWebPLossless", QStringLiteral("Lossless"));
            row->addWidget(cbWebPLossless);
        } else if (fp.member == &cbAVIFQuality) {
            row->addWidget(caption(page, "lbAVIFSpeed", QStringLiteral("Speed:")));
            cbAVIFSpeed = choiceBox(page, "cbAVIFSpeed", choices::AVIFSpeed(), 50);
            row->addWidget(cbAVIFSpeed);
        }
        // The stretch takes the spare width, keeping the controls at the left.
        row->addStretch(1);
        pcFormat->addWidget(page);
    }
    lbChangeCase = caption(this, "lbChangeCase", QStringLiteral("Change Ext.:"));
    cbChangeCase = choiceBox(this, "cbChangeCase", choices::ChangeCase(), 120);
    cbKeepDateTime = checkBox(this, "cbKeepDateTime", QStringLiteral("Don't change creation time"));
    cbRemoveExif = checkBox(this, "cbRemoveExif", QStringLiteral("Remove EXIF information from pictures"));
    cbKeepQuality = checkBox(
        this, "cbKeepQuality",
        QStringLiteral("Use the original quality and compression when save in the same format"));
    cbAutoRotate = checkBox(this, "cbAutoRotate", QStringLiteral("Turn pictures upright (EXIF orientation)"));

    // The grid's first column gets at least the caption width used inside the stacked pages, which
    // lines up the boxes.
    g->setColumnMinimumWidth(0, kCaptionWidth);
    g->addWidget(lbOutputFormat, 0, 0);
    g->addWidget(cbOutputFormat, 0, 1);
    g->addWidget(lbOutputFolder, 1, 0);
    g->addWidget(edtOutputFolder, 1, 1);
    // Spans the caption and box columns, because each stacked page brings its own caption.
    g->addWidget(pcFormat, 2, 0, 1, 2);
    // Column 2 holds no widget of its own and serves as the gap between the two halves.
    g->setColumnMinimumWidth(2, 18);
    g->addWidget(lbChangeCase, 0, 3);
    g->addWidget(cbChangeCase, 0, 4);
    g->addWidget(cbKeepDateTime, 1, 3, 1, 2);
    g->addWidget(cbRemoveExif, 2, 3, 1, 2);
    g->addWidget(cbKeepQuality, 3, 0, 1, 5);
    g->addWidget(cbAutoRotate, 4, 0, 1, 5);
    lbTargetKB = caption(this, "lbTargetKB", QStringLiteral("Max file size (KB):"));
    seTargetKB = spinField(this, "seTargetKB", 80);
    seTargetKB->setToolTip(QStringLiteral("JPG, WebP and AVIF quality is lowered until the file fits; 0 for no limit"));
    g->addWidget(lbTargetKB, 5, 0);
    g->addWidget(seTargetKB, 5, 1, Qt::AlignLeft);
    // Spare width goes mainly to the format and folder side, weighted three to one against column
    // 4.
    g->setColumnStretch(1, 3);
    g->setColumnStretch(4, 1);
    // The empty row 6 takes the spare height, so the rows above stay together at the top.
    g->setRowStretch(6, 1);
}

// An empty selection has index -1 and is shown as page 0, the JPEG page; index 7, for example,
// shows the PDF page.
void TOutputPage::showFormatPage()
{
    pcFormat->setCurrentIndex(std::max(0, cbOutputFormat->currentIndex()));
}

} // namespace orvane
