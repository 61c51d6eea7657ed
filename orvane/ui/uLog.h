#pragma once
#include "orvane/engine/ProcessingLog.h"

#include <QDialog>
#include <QStringList>

class QAction;
class QPrinter;
class QTableWidget;
class QToolBar;

namespace orvane {

// The log viewer: the records in three columns, saved or printed as export
// lines. TJvLogFile::ShowLog fills and runs it through the factory below.
class TFoLog : public QDialog {
    Q_OBJECT
public:
    explicit TFoLog(QWidget* parent = nullptr);

    // The rows are added one by one, letting events run now and then so a
    // long log keeps the program responsive.
    void fill(const TJvLogFile& log, const QString& title);

    // "[date time] action > file name" for every row in display order.
    QStringList exportLines() const;
    // Writes the export lines, each ending with CR LF, as one safe replacement
    // of the file (imaging::writeFileAtomically); throws with the reason.
    void saveExportLines(const QString& path) const;
    // The export lines as plain text lines on the printer, one job.
    // Returns false when the printer could not be started.
    bool printTo(QPrinter& printer) const;

    QToolBar* ToolBar = nullptr;
    QAction* ActSave = nullptr;
    QAction* ActPrint = nullptr;
    QTableWidget* ListView = nullptr;

public slots:
    void ActSaveExecute();
    void ActPrintExecute();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool m_placed = false;
};

// The viewer hook for TJvLogFile::ViewerFactory: modal TFoLog windows over parent.
LogViewerFactory logViewerFactory(QWidget* parent);

// "View Logs": the log shown with the title "Logs" (installs the factory when
// the log has none).
void ViewLogs(QWidget* parent, TJvLogFile& log);
// "Clean Logs": asks "Are you sure you want to clean logs?"; on Yes the
// records are cleared (with AutoSave, Log.dat becomes empty). A failing save
// is shown in the error box. Returns true when cleared.
bool CleanLogs(QWidget* parent, TJvLogFile& log);

} // namespace orvane
