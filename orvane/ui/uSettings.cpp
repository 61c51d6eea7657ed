/*
 * Lists the presets stored in a folder and lets the user apply, delete or add one. The combo box
 * mirrors the folder's contents and is rebuilt on each show and after each delete or save, so the
 * disk decides what is listed. The current preset's name and the options to store come from the
 * host's callbacks whenever they are needed; the dialog keeps no copy. Buttons take effect at once
 * and closing undoes nothing.
 */
#include "uSettings.h"

#include "Prompts.h"
#include "widgets/UiLook.h"

#include "orvane/settings/Presets.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <exception>

namespace orvane {

namespace {
const QString kDeleteQuestion = QStringLiteral("Are you sure you want to delete the selected settings.");

} // namespace

// The host's three callbacks must all be set, since calling an empty std::function throws. The
// dialog and its group boxes own the controls as Qt children, so there is nothing to delete.
TfrmSettings::TfrmSettings(PresetHost host, QWidget* parent)
    : QDialog(parent, look::dialogFrame), m_host(std::move(host))
{
    setObjectName(QStringLiteral("frmSettings"));
    setWindowTitle(QStringLiteral("Settings Manager"));
    setFont(look::uiFont(8));
    setFixedSize(430, 285);

    gbList = new QGroupBox(QStringLiteral("List of Settings"), this);
    gbList->setObjectName(QStringLiteral("gbList"));
    gbList->setGeometry(8, 8, 414, 130);
    lbListNote = new QLabel(QStringLiteral("You can select a created settings from the fllowing lists."), gbList);
    lbListNote->setObjectName(QStringLiteral("lbListNote"));
    lbListNote->setGeometry(12, 22, 390, 16);
    cbSettingsList = new QComboBox(gbList);
    cbSettingsList->setObjectName(QStringLiteral("cbSettingsList"));
    cbSettingsList->setGeometry(12, 46, 222, 23);
    btnLoad = new QPushButton(QStringLiteral("&Load"), gbList);
    btnLoad->setObjectName(QStringLiteral("btnLoad"));
    btnLoad->setGeometry(244, 45, 75, 25);
    btnDelete = new QPushButton(QStringLiteral("&Delete"), gbList);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    btnDelete->setGeometry(327, 45, 75, 25);
    lbCurrentSet = new QLabel(gbList);
    lbCurrentSet->setObjectName(QStringLiteral("lbCurrentSet"));
    lbCurrentSet->setGeometry(12, 88, 390, 16);
    lbCurrentSet->setStyleSheet(QStringLiteral("color: #0000FF;"));

    gbNew = new QGroupBox(QStringLiteral("Create a New Settings"), this);
    gbNew->setObjectName(QStringLiteral("gbNew"));
    gbNew->setGeometry(8, 146, 414, 92);
    lbNewNote = new QLabel(QStringLiteral("To store the current setting of all variables in new name."), gbNew);
    lbNewNote->setObjectName(QStringLiteral("lbNewNote"));
    lbNewNote->setGeometry(12, 22, 390, 16);
    edtNewSettings = new QLineEdit(gbNew);
    edtNewSettings->setObjectName(QStringLiteral("edtNewSettings"));
    edtNewSettings->setGeometry(12, 48, 305, 23);
    btnSave = new QPushButton(QStringLiteral("&Save"), gbNew);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setGeometry(327, 47, 75, 25);

    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(347, 250, 75, 25);
    btnOK->setDefault(true);

    connect(btnLoad, &QPushButton::clicked, this, &TfrmSettings::btnLoadClick);
    connect(btnDelete, &QPushButton::clicked, this, &TfrmSettings::btnDeleteClick);
    connect(btnSave, &QPushButton::clicked, this, &TfrmSettings::btnSaveClick);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
}

void TfrmSettings::showEvent(QShowEvent* event)
{
    // The list is filled before the base class handles the event, and again on each show, so
    // presets added meanwhile appear.
    FormShow();
    QDialog::showEvent(event);
}

void TfrmSettings::FormShow()
{
    refill();
}

void TfrmSettings::refill()
{
    cbSettingsList->clear();
    cbSettingsList->addItems(ListPresets(presetFolder(m_host.programFolder)));
    // findText gives -1 when the current preset has no entry; that clears the selection, and Load
    // and Delete then do nothing.
    cbSettingsList->setCurrentIndex(cbSettingsList->findText(m_host.currentName(), Qt::MatchExactly));
    showCurrent();
}

void TfrmSettings::showCurrent()
{
    lbCurrentSet->setText(QStringLiteral("The current settings is %1 .").arg(m_host.currentName()));
}

void TfrmSettings::btnLoadClick()
{
    if (cbSettingsList->currentIndex() < 0)
        return;
    m_host.applyPreset(cbSettingsList->currentText());
    // The name is asked from the host again instead of taken from the combo box, so the label
    // shows what the host now reports.
    showCurrent();
}

void TfrmSettings::btnDeleteClick()
{
    if (cbSettingsList->currentIndex() < 0)
        return;
    if (!prompts().confirm(this, kDeleteQuestion))
        return;
    // A preset that cannot be deleted stays listed; no message.
    QFile::remove(presetPath(m_host.programFolder, cbSettingsList->currentText()));
    refill();
}

void TfrmSettings::btnSaveClick()
{
    const QString name = edtNewSettings->text();
    if (name.isEmpty())
        return;
    const QString problem = PresetNameProblem(name);
    if (!problem.isEmpty()) {
        prompts().error(this, problem);
        return;
    }
    // Names are compared without regard to case: with Photo listed, saving photo also asks first.
    bool listed = false;
    for (int i = 0; i < cbSettingsList->count(); ++i)
        listed = listed || cbSettingsList->itemText(i).compare(name, Qt::CaseInsensitive) == 0;
    if (listed && !prompts().confirm(this, kDeleteQuestion))
        return;
    try {
        // The folder has to exist before the file is written; mkpath also creates missing parents
        // and accepts an existing folder.
        QDir().mkpath(presetFolder(m_host.programFolder));
        SavePreset(presetPath(m_host.programFolder, name), m_host.currentOptions());
    } catch (const std::exception& e) {
        prompts().error(this, QString::fromUtf8(e.what()));
        return;
    }
    // Saving does not apply the preset, so the selection follows the host's current name and does
    // not move to the new one.
    refill();
}

} // namespace orvane
