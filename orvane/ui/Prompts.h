#pragma once
#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

class QWidget;

namespace orvane {

// Every question a person answers in a standard dialog goes through here:
// Qt's dialogs in the program, a scripted stand-in in the tests.
class Prompts {
public:
    virtual ~Prompts() = default;
    // A Yes/No confirmation with the question icon; true for Yes.
    virtual bool confirm(QWidget* parent, const QString& text) = 0;
    // A message with the error icon and an OK button (the application's error box).
    virtual void error(QWidget* parent, const QString& text) = 0;
    // Open dialog for several existing files; empty when cancelled.
    virtual QStringList openFiles(QWidget* parent, const QString& title, const QString& folder,
                                  const QStringList& filters) = 0;
    // Save dialog; empty when cancelled. selectedFilter gets the chosen filter's index.
    virtual QString saveFile(QWidget* parent, const QString& title, const QString& folder,
                             const QStringList& filters, const QString& defaultSuffix, int* selectedFilter) = 0;
    // One existing file (the logo box); empty when cancelled.
    virtual QString openFile(QWidget* parent, const QString& title, const QString& folder,
                             const QStringList& filters) = 0;
    // A folder; empty when cancelled.
    virtual QString folder(QWidget* parent, const QString& title, const QString& start) = 0;
    virtual bool chooseFont(QWidget* parent, QFont& font, QColor& colour) = 0;
    virtual bool chooseColor(QWidget* parent, QColor& colour) = 0;
};

// The prompts in force: Qt's dialogs unless a test has put others in place.
Prompts& prompts();
// Puts other prompts in place (null restores Qt's); the caller keeps ownership.
void setPrompts(Prompts* replacement);

} // namespace orvane
