#pragma once
#include <QDialog>
#include <QStringList>

class QGroupBox;
class QPlainTextEdit;
class QPushButton;

namespace orvane {

class GradientProgressBar;

// The progress dialog of a batch run ("Processing"): not modal, stays on top.
// Created once with the main window; the detail list and the visibility of
// the details survive from one run to the next.
class TfrmProcess : public QDialog {
    Q_OBJECT
public:
    explicit TfrmProcess(QWidget* parent = nullptr);

    // The window heights with and without the details, as frame heights; the
    // client area is these less the caption and border of a dialog frame.
    static constexpr int kHeightWithDetails = 300;
    static constexpr int kHeightWithoutDetails = 103;
    static constexpr int kFrameAllowance = 27;
    // 103 or 300: the height the window has in its current state.
    int designHeight() const;

    // ---- what the run uses ----
    // Bar to 0, then show without taking the focus from the main window.
    void showForRun();
    // Bar back to 0, hidden if on view.
    void hideAfterRun();
    void setProgress(int percent);  // outside 0..100 ignored
    int progress() const;
    void addLine(const QString& line);
    void clearLines();
    int lineCount() const;
    QStringList lines() const;
    void repaintDetails();

    QWidget* plTop = nullptr;
    GradientProgressBar* ProgBar = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnAbort = nullptr;
    QPushButton* btnDetails = nullptr;
    QWidget* plBottom = nullptr;
    QGroupBox* gbDetails = nullptr;
    QPlainTextEdit* mDetails = nullptr;

signals:
    // Abort was clicked: the owner of the run sets its abort request.
    void abortClicked();

public slots:
    void btnOKClick();
    void btnAbortClick();
    void btnDetailsClick();

protected:
    void showEvent(QShowEvent* event) override;
    void FormShow();

private:
    void applyDetailsState();
    int m_lines = 0;
};

} // namespace orvane
