#pragma once
#include "orvane/engine/JobSettings.h"

#include <QDialog>
#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace orvane {

// What the settings manager needs from the main window.
struct PresetHost {
    QString programFolder;                                // presets are programFolder + "Data/" + name + ".set"
    std::function<QString()> currentName;                 // the current preset
    std::function<void(const QString&)> applyPreset;      // ApplyPreset on the window
    std::function<JobSettings()> currentOptions;          // what "&Save" stores
};

// "Settings Manager": apply, delete and store presets. Every button acts at
// once; "&OK" only closes.
class TfrmSettings : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSettings(PresetHost host, QWidget* parent = nullptr);

    QGroupBox* gbList = nullptr;
    QLabel* lbListNote = nullptr;
    QComboBox* cbSettingsList = nullptr;
    QPushButton* btnLoad = nullptr;
    QPushButton* btnDelete = nullptr;
    QLabel* lbCurrentSet = nullptr;
    QGroupBox* gbNew = nullptr;
    QLabel* lbNewNote = nullptr;
    QLineEdit* edtNewSettings = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnOK = nullptr;

public slots:
    void btnLoadClick();
    void btnDeleteClick();
    void btnSaveClick();

protected:
    void showEvent(QShowEvent* event) override;
    void FormShow();

private:
    void refill();
    void showCurrent();
    PresetHost m_host;
};

} // namespace orvane
