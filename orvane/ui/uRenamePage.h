#pragma once
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QSpinBox;

namespace orvane {

class TMenuBtn;

// The Rename page of the main window (spRename): the template with its macro
// menu, the start number and the new name of the current picture.
class TRenamePage : public QWidget {
    Q_OBJECT
public:
    explicit TRenamePage(QWidget* parent = nullptr);

    QCheckBox* cbRename = nullptr;
    QLabel* lbRnMask = nullptr;
    QLineEdit* edtRnMask = nullptr;
    TMenuBtn* BtnRnMask = nullptr;
    QLabel* lbStartNo = nullptr;
    QSpinBox* seStartNo = nullptr;
    QLabel* lbRnSource = nullptr;
    QLabel* plRnNewName = nullptr;
    QLabel* lbRnNote = nullptr;
    // Shown while the template would give every listed picture the same name.
    QLabel* lbRnWarning = nullptr;
    // The rename macros, appended at the end of the template.
    QMenu* pMenuRn = nullptr;
};

} // namespace orvane
