/*
 * Shows the processing log in a table and saves or prints what the table holds. ViewLogs gives the
 * log a viewer factory if it has none and calls ShowLog; the viewer made by the factory wraps a
 * TFoLog, which fill() loads and exec() runs modally. Saving and printing both take their text
 * from exportLines(), which reads the table and not the log, so fill() has to come first. Failures
 * to save, print or clear are reported through prompts().
 */
#include "uLog.h"
#include "widgets/UiLook.h"

#include "Prompts.h"

#include "imaging/FileSystem.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace orvane {

namespace {

// Both sizes are drawn with the same coordinates on a grid of 16 units; at 32 pixels the scale is
// 2, so 4.5 becomes 9. The half units let a pen one unit wide cover whole pixels. The order of
// drawing matters: the lower sheet comes last so that it lies over the printer's body.
QIcon printerIcon()
{
    QIcon icon;
    for (const int size : {16, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / 16.0, size / 16.0);
        p.setPen(QPen(QColor(60, 60, 60), 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 1.5, 7, 5));   // paper in
        p.setBrush(QColor(150, 160, 175));
        p.drawRoundedRect(QRectF(1.5, 6.5, 13, 6), 1.5, 1.5);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 10.5, 7, 4));  // paper out
        // Painting has to end before the pixmap is handed to the icon.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// ShowLog's window: a TFoLog made on demand and run modally.
class TFoLogViewer : public LogViewer {
public:
    explicit TFoLogViewer(QWidget* parent) : m_window(new TFoLog(parent)) {}
    // The viewer owns its window although the window also has a Qt parent; deleting it here takes
    // it out of the parent's children, so it is not deleted twice.
    ~TFoLogViewer() override { delete m_window; }
    void fill(const TJvLogFile& log, const QString& title) override { m_window->fill(log, title); }
    void exec() override { m_window->exec(); }

private:
    TFoLog* m_window;
};

} // namespace

TFoLog::TFoLog(QWidget* parent)
    : QDialog(parent, look::viewerFrame)
{
    setObjectName(QStringLiteral("FoLog"));
    setWindowTitle(QStringLiteral("Logs"));
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(11);
    setFont(font);
    resize(639, 479);
    setMinimumSize(300, 300);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ToolBar->setIconSize(QSize(16, 16));
    layout->addWidget(ToolBar);

    ActSave = new QAction(style()->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("Save"), this);
    ActSave->setObjectName(QStringLiteral("ActSave"));
    ActSave->setToolTip(QStringLiteral("Save"));
    ActSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    ActPrint = new QAction(printerIcon(), QStringLiteral("&Print"), this);
    ActPrint->setObjectName(QStringLiteral("ActPrint"));
    ActPrint->setToolTip(QStringLiteral("Print"));
    ActPrint->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    ToolBar->addAction(ActSave);
    ToolBar->addAction(ActPrint);
    // The actions belong to the dialog as well as to the tool bar, so their shortcuts do not
    // depend on the tool bar being visible.
    addAction(ActSave);
    addAction(ActPrint);
    connect(ActSave, &QAction::triggered, this, &TFoLog::ActSaveExecute);
    connect(ActPrint, &QAction::triggered, this, &TFoLog::ActPrintExecute);

    ListView = new QTableWidget(0, 3, this);
    ListView->setObjectName(QStringLiteral("ListView"));
    ListView->setHorizontalHeaderLabels(
        {QStringLiteral("Date Time"), QStringLiteral("Action"), QStringLiteral("File Name")});
    ListView->setColumnWidth(0, 140);
    ListView->setColumnWidth(1, 120);
    ListView->setColumnWidth(2, 350);
    ListView->horizontalHeader()->setStretchLastSection(true);
    ListView->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ListView->horizontalHeader()->setHighlightSections(false);
    ListView->verticalHeader()->setVisible(false);
    // Row height follows the font, with 6 pixels to spare: a font 13 pixels high gives rows of 19.
    ListView->verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() + 6);
    ListView->setShowGrid(true);
    ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView->setWordWrap(false);
    // Cutting long paths in the middle keeps both the start and the file name readable; the tool
    // tip set in fill() has the whole path.
    ListView->setTextElideMode(Qt::ElideMiddle);
    ListView->setMouseTracking(true);  // hot tracking
    ListView->setStyleSheet(QStringLiteral("QTableWidget::item:hover { background: #e5f1fb; }"
                                           "QTableWidget::item:selected { background: #cce8ff; color: black; }"));
    layout->addWidget(ListView, 1);
}

void TFoLog::showEvent(QShowEvent* event)
{
    // Only the first show centres the window; later ones leave it where it was.
    if (!m_placed) {
        m_placed = true;
        look::centreOnScreen(this);
    }
    QDialog::showEvent(event);
}

void TFoLog::fill(const TJvLogFile& log, const QString& title)
{
    setWindowTitle(title);
    QCoreApplication::processEvents();
    const TJvLogRecordList& records = log.Records();
    // Without this the table could repaint while it is only partly filled, as events run inside
    // the loop. It has to be switched on again after the loop.
    ListView->setUpdatesEnabled(false);
    // The rows must exist before setItem() can fill them. On a second fill a shorter log drops the
    // surplus rows, and the remaining cells are replaced. The table owns the items it is given.
    ListView->setRowCount(records.Count());
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    for (int row = 0; row < records.Count(); ++row) {
        const TJvLogRecord& record = records[row];
        ListView->setItem(row, 0, new QTableWidgetItem(record.TimeStamp));
        ListView->setItem(row, 1, new QTableWidgetItem(record.Action));
        auto* detail = new QTableWidgetItem(imaging::displayPath(record.Detail));
        detail->setToolTip(detail->text());
        ListView->setItem(row, 2, detail);
        // Letting events run after every row of a long log would cost more
        // than the rows; every few milliseconds keeps the program responsive.
        if (sinceEvents.elapsed() >= 20) {
            // Clicks and keys stay queued until the loop is over, so this call cannot start a save
            // or a print of a half-filled table.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            sinceEvents.restart();
        }
    }
    ListView->setUpdatesEnabled(true);
    ListView->scrollToBottom();
}

QStringList TFoLog::exportLines() const
{
    QStringList lines;
    lines.reserve(ListView->rowCount());
    const auto cell = [this](int row, int column) {
        const QTableWidgetItem* item = ListView->item(row, column);
        return item ? item->text() : QString();
    };
    // The three texts go into one arg() call, which replaces all the markers in a single pass.
    // With chained calls a file named "a%3.jpg" could have its own "%3" replaced. A cell without
    // an item gives an empty text.
    for (int row = 0; row < ListView->rowCount(); ++row)
        lines << QStringLiteral("[%1] %2 > %3").arg(cell(row, 0), cell(row, 1), cell(row, 2));
    return lines;
}

// The text is UTF-8 without a byte order mark, and an empty table gives an empty file. Exceptions
// pass through to ActSaveExecute, which shows them.
void TFoLog::saveExportLines(const QString& path) const
{
    QByteArray text;
    for (const QString& line : exportLines()) {
        text += line.toUtf8();
        text += "\r\n";
    }
    imaging::writeFileAtomically(path, text);
}

bool TFoLog::printTo(QPrinter& printer) const
{
    QPainter p;
    if (!p.begin(&printer))
        return false;
    QFont font(QStringLiteral("Liberation Mono"));
    font.setPointSize(9);
    p.setFont(font);
    // Measured for the printer and not the screen, after the font is set: 9 points are 12 pixels
    // at 96 per inch but 150 at 1200.
    const QFontMetrics metrics(p.font(), p.device());
    const QRect page = p.viewport();
    const int lineHeight = metrics.lineSpacing();
    // Here y is the baseline of the text, so the first line starts one ascent down to keep its top
    // on the page.
    int y = metrics.ascent();
    for (const QString& line : exportLines()) {
        // The part below the baseline has to fit too. With ascent 80, descent 20, line height 100
        // and a page of 1000, the tenth baseline is 980 and just fits, since 980 + 20 is not above
        // 1000; the eleventh, at 1080, starts a new page at 80.
        if (y + metrics.descent() > page.height()) {
            printer.newPage();
            y = metrics.ascent();
        }
        p.drawText(0, y, line);
        y += lineHeight;
    }
    return p.end();
}

void TFoLog::ActSaveExecute()
{
    int filter = 0;
    const QString path = prompts().saveFile(this, QStringLiteral("Save"), QDir::homePath(),
                                            {QStringLiteral("CSV File (*.csv)"), QStringLiteral("Binary File (*.dat)")},
                                            QStringLiteral("csv"), &filter);
    // An empty path means the dialog was cancelled, so nothing is written and no message appears.
    if (path.isEmpty())
        return;
    // The same text whichever type was chosen: the lines as shown.
    try {
        saveExportLines(path);
    } catch (const std::exception& e) {
        // The exception has to be caught here, because Qt does not support exceptions leaving a
        // slot.
        prompts().error(this, QString::fromUtf8(e.what()));
    }
}

void TFoLog::ActPrintExecute()
{
    // Printing goes straight to the default printer without a print dialog, so its absence is
    // checked before a QPrinter is made for it.
    if (QPrinterInfo::defaultPrinter().isNull()) {
        prompts().error(this, QStringLiteral("There is no default printer to print the logs on."));
        return;
    }
    QPrinter printer(QPrinterInfo::defaultPrinter());
    printer.setDocName(windowTitle());
    if (!printTo(printer))
        prompts().error(this, QStringLiteral("The logs could not be sent to the printer \"%1\".")
                                  .arg(printer.printerName()));
}

LogViewerFactory logViewerFactory(QWidget* parent)
{
    // Each call makes a new window. The function keeps the bare parent pointer, so parent must
    // still exist whenever a viewer is made.
    return [parent]() -> std::unique_ptr<LogViewer> { return std::make_unique<TFoLogViewer>(parent); };
}

void ViewLogs(QWidget* parent, TJvLogFile& log)
{
    // A factory already on the log is kept, so a later call with a different parent still uses the
    // earlier one.
    if (!log.ViewerFactory)
        log.ViewerFactory = logViewerFactory(parent);
    log.ShowLog(QStringLiteral("Logs"));
}

// False means the question was declined and the log is untouched. An error while clearing is shown
// here and not passed on, and the caller still gets true.
bool CleanLogs(QWidget* parent, TJvLogFile& log)
{
    if (!prompts().confirm(parent, QStringLiteral("Are you sure you want to clean logs?")))
        return false;
    try {
        log.ClearRecords();
    } catch (const std::exception& e) {
        prompts().error(parent, QString::fromUtf8(e.what()));
    }
    return true;
}

} // namespace orvane
