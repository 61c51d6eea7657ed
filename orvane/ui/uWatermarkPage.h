#pragma once
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QStackedWidget;

namespace orvane {

class ColorSwatch;
class FileEdit;
class TMenuBtn;
struct JobSettings;

// The Watermark page of the main window (spWatermark): the text with its
// macro menu, font and colour, or the logo with its background colour; the
// position, angle and transparency.
class TWatermarkPage : public QWidget {
    Q_OBJECT
public:
    explicit TWatermarkPage(QWidget* parent = nullptr);

    // "Input Text" shows the text page and enables the angle; "Image Logo"
    // shows the logo page.
    void showTypeControls();
    // The font button names the font in its tool tip.
    void showFont(const JobSettings& s);

    QCheckBox* cbAddWatermark = nullptr;
    QLabel* lbWmType = nullptr;
    QComboBox* cmWmType = nullptr;
    QStackedWidget* pcWM = nullptr;
    QWidget* ts1 = nullptr;
    QWidget* ts2 = nullptr;
    QLabel* lbWmText = nullptr;
    QLineEdit* edtWmText = nullptr;
    TMenuBtn* btnPopRename = nullptr;
    QPushButton* btnWmFont = nullptr;
    ColorSwatch* shFontColor = nullptr;
    QLabel* lbWmImage = nullptr;
    FileEdit* feWmImage = nullptr;
    QCheckBox* cbRemoveBg = nullptr;
    ColorSwatch* shBgColor = nullptr;
    QLabel* lbWmPosit = nullptr;
    QComboBox* cbWmPosit = nullptr;
    QLabel* lbWmAngle = nullptr;
    QSpinBox* seWmAngle = nullptr;
    QLabel* lbWmTrans = nullptr;
    QSpinBox* seWmTrans = nullptr;
    // The text macros: dropped by btnPopRename and the page's context menu.
    QMenu* pMenuWmTxt = nullptr;

public slots:
    // A macro item appends its macro to the text.
    void pmnTodayClick();
};

} // namespace orvane
