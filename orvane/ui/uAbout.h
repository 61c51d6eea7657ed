/*
 * Declares the about dialog, whose texts are static functions so that they can be read without
 * creating a dialog.
 */
#pragma once
#include "widgets/LinkLabel.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QFrame;

namespace orvane {

// The about box: banner, version, copyright, web and mail links.
class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget* parent = nullptr);

    static QString versionText();     // "3.0"
    static QString copyrightText();
    static QString webAddress();
    static QString emailAddress();

    // The widgets are children of the dialog, which deletes them; the pointers are set in the
    // constructor, and callers must not delete them.
    QLabel* ImageLeft = nullptr;
    QLabel* LabelVerT = nullptr;
    QLabel* LabelVer = nullptr;
    QLabel* LabelCopyright = nullptr;
    QLabel* lbHomePage = nullptr;
    LinkLabel* LinkLabelUrl = nullptr;
    QLabel* lbEmail = nullptr;
    LinkLabel* LinkLabelUrlEmail = nullptr;
    QFrame* BevelLine = nullptr;
    QPushButton* btnClose = nullptr;

public slots:
    void LinkLabelUrlClick();
    void LinkLabelUrlEmailClick();

protected:
    // Fills widgets that already exist, so the constructor calls it last.
    void FormCreate();
    void showEvent(QShowEvent* event) override;
};

} // namespace orvane
