/*
 * Puts questions and error messages to the user in modal dialogs and turns each answer into a
 * plain return value or output argument. Callers reach it through prompts(), which picks the
 * replacement set by setPrompts or, without one, the single QtPrompts object. A cancelled file,
 * font or colour dialog yields an empty or false result and leaves the caller's font, colour and
 * filter index as they were.
 */
#include "Prompts.h"
#include "widgets/PreviewFileDialog.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QMessageBox>

namespace orvane {

namespace {

class QtPrompts : public Prompts {
public:
    bool confirm(QWidget* parent, const QString& text) override
    {
        return QMessageBox::question(parent, QStringLiteral("Confirm"), text, QMessageBox::Yes | QMessageBox::No)
            == QMessageBox::Yes;
    }
    void error(QWidget* parent, const QString& text) override
    {
        QMessageBox::critical(parent, QStringLiteral("Error"), text, QMessageBox::Ok);
    }
    QStringList openFiles(QWidget* parent, const QString& title, const QString& folder,
                          const QStringList& filters) override
    {
        PreviewFileDialog dialog(parent, title, folder, filters);
        if (dialog.exec() != QDialog::Accepted)
            return {};
        return dialog.selectedFiles();
    }
    QString saveFile(QWidget* parent, const QString& title, const QString& folder, const QStringList& filters,
                     const QString& defaultSuffix, int* selectedFilter) override
    {
        QFileDialog dialog(parent, title, folder);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilters(filters);
        dialog.setDefaultSuffix(defaultSuffix);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        // The index is the position in filters, so with two filters the second gives 1; a name not
        // found there gives -1. A caller that does not need it passes null.
        if (selectedFilter)
            *selectedFilter = int(filters.indexOf(dialog.selectedNameFilter()));
        return dialog.selectedFiles().first();
    }
    QString openFile(QWidget* parent, const QString& title, const QString& folder, const QStringList& filters) override
    {
        // getOpenFileName takes all filters as one string, separated by two semicolons.
        return QFileDialog::getOpenFileName(parent, title, folder, filters.join(QStringLiteral(";;")));
    }
    QString folder(QWidget* parent, const QString& title, const QString& start) override
    {
        return QFileDialog::getExistingDirectory(parent, title, start);
    }
    bool chooseFont(QWidget* parent, QFont& font, QColor& colour) override
    {
        // The font dialog returns no colour, so the caller's colour stays unchanged.
        Q_UNUSED(colour);
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, font, parent);
        if (ok)
            font = chosen;
        return ok;
    }
    bool chooseColor(QWidget* parent, QColor& colour) override
    {
        const QColor chosen = QColorDialog::getColor(colour, parent);
        // getColor reports a cancel as an invalid colour, which must not overwrite the caller's.
        if (!chosen.isValid())
            return false;
        colour = chosen;
        return true;
    }
};

QtPrompts qtPrompts;
Prompts* current = nullptr;

} // namespace

Prompts& prompts()
{
    return current ? *current : qtPrompts;
}

void setPrompts(Prompts* replacement)
{
    current = replacement;
}

} // namespace orvane
