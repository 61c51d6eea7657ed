#pragma once
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QSpinBox;

namespace orvane {

class TMenuBtn;

// The Resize page of the main window (spResize): resize mode and type, the
// size fields with the quick-size menu, the filter and the DPI change.
class TResizePage : public QWidget {
    Q_OBJECT
public:
    explicit TResizePage(QWidget* parent = nullptr);

    // Resample enables the type, the filter and the no-enlarge box, Crop the
    // two alignments; their captions stay enabled. "Long side" and
    // "Percentage" take the width field alone, which says what it holds.
    void showModeControls();
    // "New DPI:" follows "Change DPI of original pictures on output".
    void showDpiControls();

    QCheckBox* cbResize = nullptr;
    QLabel* lbRsMode = nullptr;
    QComboBox* cbRsMode = nullptr;
    QLabel* lbRsType = nullptr;
    QComboBox* cbRsType = nullptr;
    QLabel* lbRsAlign = nullptr;
    QComboBox* cbRsAlign = nullptr;
    QLabel* lbRsValign = nullptr;
    QComboBox* cbRsValign = nullptr;
    QLabel* lbRsWidth = nullptr;
    QSpinBox* seRsWidth = nullptr;
    QLabel* lbRsHeight = nullptr;
    QSpinBox* seRsHeight = nullptr;
    TMenuBtn* btnPSize = nullptr;
    QCheckBox* cbAspectRatio = nullptr;
    QLabel* lbFilter = nullptr;
    QComboBox* cbFilter = nullptr;
    QCheckBox* cbChangeDPI = nullptr;
    QLabel* lbNewDPI = nullptr;
    QSpinBox* seNewDPI = nullptr;
    QCheckBox* cbRsNoEnlarge = nullptr;
    // The quick sizes: dropped by btnPSize and the page's context menu.
    QMenu* pMenuSize = nullptr;

signals:
    // An item of the quick-size menu, by its tag.
    void quickSizeChosen(int tag);
};

} // namespace orvane
