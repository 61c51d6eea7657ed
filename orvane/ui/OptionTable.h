#pragma once
#include "orvane/engine/JobSettings.h"
#include "orvane/engine/SharedSettings.h"

#include <QString>
#include <functional>
#include <vector>

class QObject;
class QWidget;

namespace orvane {

// One option of the window: the field it edits (named by its preset key),
// the control that shows and edits it, and what the window does once it has
// changed. The control is a QCheckBox (Boolean), QComboBox (index), QSpinBox
// (number), QLineEdit (text) or ColorSwatch (colour); without a control the
// value lives in the settings alone and whatever shows it is the reaction's
// to refresh.
struct OptionRow {
    OptionRow(const char* key, QWidget* control, std::function<void()> reaction = {});
    // A field without a preset key (it is not stored).
    OptionRow(const JobField& field, QWidget* control, std::function<void()> reaction = {});

    const JobField* field;
    QWidget* control;
    std::function<void()> reaction;
};

// Keeps the window's one JobSettings and its controls in step through the
// rows: a control the user changes writes its field and runs its reaction;
// settings shown (a preset, the defaults) reach the controls key by key.
class OptionTable {
public:
    explicit OptionTable(SharedSettings& settings) : m_settings(settings) {}

    // Takes the rows and connects their controls (context owns the
    // connections). Every preset key must have exactly one row: a key
    // without one throws std::logic_error, so a forgotten option shows at the
    // first start instead of going unsaved. A spin field takes its range from
    // its field.
    void bind(std::vector<OptionRow> rows, QObject* context);

    // Shows the options in the order of the preset keys (fields without a key
    // last). A control that changes reacts as if the user had changed it, so a
    // stored height is followed by the width under the aspect coupling; a
    // field without a control runs its reaction when its value changed.
    void show(const JobSettings& s);
    // The controls and the settings take these values; nothing reacts.
    void showQuietly(const JobSettings& s);
    // Changes some fields as the controls would: only the fields the change
    // touches are shown, each reacting once.
    void change(const std::function<void(JobSettings&)>& edit);

    // The control of the key shows the value the settings hold now (for a
    // value changed outside the controls: the run raising StartNo).
    void showStored(const char* key);

    const std::vector<OptionRow>& rows() const { return m_rows; }
    // The row of a preset key (compared without regard to case), or null.
    const OptionRow* row(const QString& key) const;

private:
    void showRow(const OptionRow& row, const JobSettings& s);
    SharedSettings& m_settings;
    std::vector<OptionRow> m_rows;  // in the order of the preset keys
};

} // namespace orvane
