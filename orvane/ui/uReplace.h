#pragma once
#include "orvane/engine/BatchRun.h"

#include <QDialog>
#include <QImage>
#include <QWidget>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace orvane {

// A picture centred and scaled to fit with its aspect kept (never enlarged
// beyond its own size); without a picture it shows a placeholder text.
class FittedPictureView : public QWidget {
    Q_OBJECT
public:
    explicit FittedPictureView(QWidget* parent = nullptr);
    void setPicture(const QImage& picture);
    // No picture; the text says why.
    void setPlaceholder(const QString& text);
    const QImage& picture() const { return m_picture; }
    QString placeholder() const { return m_placeholder; }
    // The rectangle the picture is drawn in, in widget coordinates.
    QRect pictureRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_picture;
    QString m_placeholder;
};

// The replace question of a batch run ("Confirm replace"): the existing
// destination beside the picture that would replace it. Created once with the
// main window; modal when shown. The close box counts as Skip.
class TfrmReplace : public QDialog {
    Q_OBJECT
public:
    explicit TfrmReplace(QWidget* parent = nullptr);

    // Fills the dialog from the question (the existing file read from its
    // path, or a placeholder when it cannot be shown), shows it modally and
    // returns the answer; for Rename the typed name without surrounding blanks.
    // A file the run itself has written says which picture wrote it, and
    // "Replace All", which stands for the files from before the run, is not
    // offered for it.
    ReplaceReply ask(const ReplaceQuestion& question);
    // Only the filling, for a caller that shows the dialog itself.
    void setQuestion(const ReplaceQuestion& question);
    // The reply for the current FAnswer and edtNewName.
    ReplaceReply reply() const;

    // 1 Replace, 2 Replace All, 3 Skip (set again at every show), 4 Cancel, 5 Rename.
    int FAnswer = 3;

    QGroupBox* GroupBox1 = nullptr;
    QLabel* plReplaceName = nullptr;
    // Shown for a file this run has written: which picture wrote it.
    QLabel* lbWrittenBy = nullptr;
    FittedPictureView* ImgOri = nullptr;
    QLabel* Image1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QLabel* plWithName = nullptr;
    FittedPictureView* ImgDes = nullptr;
    QPushButton* btnReplace = nullptr;
    QPushButton* btnReplaceAll = nullptr;
    QPushButton* btnSkip = nullptr;
    QPushButton* btnCancel = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* edtNewName = nullptr;
    QPushButton* btnRename = nullptr;

public slots:
    void btnReplaceClick();
    void btnReplaceAllClick();
    void btnSkipClick();
    void btnCancelClick();
    void btnRenameClick();

protected:
    void showEvent(QShowEvent* event) override;
    void FormShow();

private:
    bool m_placed = false;
};

} // namespace orvane
