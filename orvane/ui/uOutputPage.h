#pragma once
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;
class QStackedWidget;

namespace orvane {

class FileEdit;

// The Output page of the main window (spOutput): format and folder, the
// small page of the chosen format's own option, the extension's case and
// the three check boxes.
class TOutputPage : public QWidget {
    Q_OBJECT
public:
    explicit TOutputPage(QWidget* parent = nullptr);

    // Shows the per-format page with the index of the output format.
    void showFormatPage();

    QLabel* lbOutputFormat = nullptr;
    QComboBox* cbOutputFormat = nullptr;
    QLabel* lbOutputFolder = nullptr;
    FileEdit* edtOutputFolder = nullptr;
    QStackedWidget* pcFormat = nullptr;
    QComboBox* cbJPEG_Quality = nullptr;
    QComboBox* cbBmpColor = nullptr;
    QComboBox* cbPNG_Compression = nullptr;
    QComboBox* cbTIFF_Compression = nullptr;
    QComboBox* cbGIFColor = nullptr;
    QComboBox* cbPCXColor = nullptr;
    QComboBox* cbTGAColor = nullptr;
    QComboBox* cbPDFCompression = nullptr;
    QComboBox* cbWebPQuality = nullptr;
    QCheckBox* cbWebPLossless = nullptr;
    QComboBox* cbAVIFQuality = nullptr;
    QComboBox* cbAVIFSpeed = nullptr;
    QLabel* lbChangeCase = nullptr;
    QComboBox* cbChangeCase = nullptr;
    QCheckBox* cbKeepDateTime = nullptr;
    QCheckBox* cbRemoveExif = nullptr;
    QCheckBox* cbKeepQuality = nullptr;
    QCheckBox* cbAutoRotate = nullptr;
    QLabel* lbTargetKB = nullptr;
    QSpinBox* seTargetKB = nullptr;  // 0: no limit
};

} // namespace orvane
