#pragma once
#include <QDialog>

class QLabel;
class QPushButton;

namespace orvane {

class GradientProgressBar;

// "Loading...": shown, not modal and on top, while pictures are added to the
// list. The adding loop reads Aborted between pictures.
class TfrmLoading : public QDialog {
    Q_OBJECT
public:
    explicit TfrmLoading(QWidget* parent = nullptr);

    // False whenever the dialog is shown; true once "&Abort" was clicked.
    bool Aborted = false;

    QLabel* lbStat = nullptr;
    GradientProgressBar* ProgBar = nullptr;
    QPushButton* btnAbort = nullptr;

public slots:
    void btnAbortClick();
    // Escape asks to stop as "&Abort" does; the adding loop hides the dialog.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void FormShow();
};

} // namespace orvane
