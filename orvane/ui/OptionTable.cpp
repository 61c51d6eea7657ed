/*
 * Ties each option's settings member, reached through the member pointers in JobField, to the
 * widget that edits it. bind has to run first: it sorts and checks the rows, then connects the
 * controls so that a change is stored before its reaction runs. For a row with a control, show and
 * change only set the widget and leave storing and reacting to its change signal. showQuietly
 * works the other way round, storing the settings first and then setting the widgets with their
 * signals blocked.
 */
#include "OptionTable.h"

#include "widgets/ColorSwatch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>

#include <algorithm>
#include <stdexcept>

namespace orvane {

namespace {

// The first member pointer that is set decides the kind of value, so a field with neither
// boolMember nor intMember must have textMember.
bool sameValue(const JobField& f, const JobSettings& a, const JobSettings& b)
{
    if (f.boolMember)
        return a.*f.boolMember == b.*f.boolMember;
    if (f.intMember)
        return a.*f.intMember == b.*f.intMember;
    return a.*f.textMember == b.*f.textMember;
}

void copyValue(const JobField& f, JobSettings& to, const JobSettings& from)
{
    // Tests the kinds in the same order as sameValue, so that comparing and copying touch the same
    // member.
    if (f.boolMember)
        to.*f.boolMember = from.*f.boolMember;
    else if (f.intMember)
        to.*f.intMember = from.*f.intMember;
    else
        to.*f.textMember = from.*f.textMember;
}

const JobField& fieldOfKey(const char* key)
{
    const JobField* f = findJobField(QString::fromLatin1(key));
    if (!f)
        throw std::logic_error(std::string("The window binds an option without a preset key: ") + key);
    return *f;
}

// Where a field stands among the preset keys; fields without a key after them.
std::size_t keyOrder(const JobField* field)
{
    // The position is found by address, not by key text, so a row must point at the table's own
    // element; a copy of a field would sort last.
    const auto& all = jobFields();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (&all[i] == field)
            return i;
    return all.size();
}

[[noreturn]] void wrongControl(const JobField& f)
{
    throw std::logic_error(std::string("The control of the option ") + f.key + " cannot show its kind of value");
}

} // namespace

OptionRow::OptionRow(const char* key, QWidget* control, std::function<void()> reaction)
    : field(&fieldOfKey(key)), control(control), reaction(std::move(reaction))
{
}

OptionRow::OptionRow(const JobField& field, QWidget* control, std::function<void()> reaction)
    : field(&field), control(control), reaction(std::move(reaction))
{
}

void OptionTable::bind(std::vector<OptionRow> rows, QObject* context)
{
    // Sorting puts rows of the same preset key side by side, so the next loop finds a duplicate by
    // comparing neighbours.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const OptionRow& a, const OptionRow& b) { return keyOrder(a.field) < keyOrder(b.field); });
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0 && rows[i].field == rows[i - 1].field)
            throw std::logic_error(std::string("The window binds the option twice: ") + rows[i].field->key);
    }
    // Both checks come before m_rows is replaced and before any connection, so a throw here leaves
    // the table as it was.
    for (const JobField& f : jobFields()) {
        const bool bound =
            std::any_of(rows.begin(), rows.end(), [&](const OptionRow& r) { return r.field == &f; });
        if (!bound)
            throw std::logic_error(std::string("The window has no row for the preset key ") + f.key);
    }
    m_rows = std::move(rows);

    for (const OptionRow& row : m_rows) {
        const JobField* f = row.field;
        // Calling an empty std::function throws, so a row without a reaction gets one that does
        // nothing. The handlers below hold this copy, but they also capture the table itself,
        // which must therefore outlive the connections.
        const std::function<void()> react = row.reaction ? row.reaction : [] {};
        if (!row.control)
            continue;
        if (auto* box = qobject_cast<QCheckBox*>(row.control)) {
            if (!f->boolMember)
                wrongControl(*f);
            QObject::connect(box, &QCheckBox::toggled, context, [this, f, react](bool on) {
                m_settings.update([&](JobSettings& s) { s.*f->boolMember = on; });
                react();
            });
        } else if (auto* choice = qobject_cast<QComboBox*>(row.control)) {
            if (!f->intMember)
                wrongControl(*f);
            QObject::connect(choice, &QComboBox::currentIndexChanged, context, [this, f, react](int index) {
                m_settings.update([&](JobSettings& s) { s.*f->intMember = index; });
                react();
            });
        } else if (auto* number = qobject_cast<QSpinBox*>(row.control)) {
            if (!f->intMember)
                wrongControl(*f);
            // The range is set before the signal is connected, so a value clamped by it is not
            // written to the settings.
            if (f->kind == FieldKind::Integer)
                number->setRange(f->minValue, f->maxValue);
            QObject::connect(number, &QSpinBox::valueChanged, context, [this, f, react](int value) {
                m_settings.update([&](JobSettings& s) { s.*f->intMember = value; });
                react();
            });
        } else if (auto* edit = qobject_cast<QLineEdit*>(row.control)) {
            if (!f->textMember)
                wrongControl(*f);
            QObject::connect(edit, &QLineEdit::textChanged, context, [this, f, react](const QString& text) {
                m_settings.update([&](JobSettings& s) { s.*f->textMember = text; });
                react();
            });
        } else if (auto* swatch = qobject_cast<ColorSwatch*>(row.control)) {
            if (!f->intMember)
                wrongControl(*f);
            QObject::connect(swatch, &ColorSwatch::colorChanged, context, [this, f, react](const QColor& c) {
                m_settings.update([&](JobSettings& s) { s.*f->intMember = bgrOfColor(c); });
                react();
            });
        } else {
            wrongControl(*f);
        }
    }
}

void OptionTable::showRow(const OptionRow& row, const JobSettings& s)
{
    const JobField& f = *row.field;
    QWidget* c = row.control;
    if (!c) {
        // Without a widget there is no change signal, so the comparison with the stored value
        // stands in for it: an equal value neither stores nor reacts.
        if (sameValue(f, m_settings.get(), s))
            return;
        m_settings.update([&](JobSettings& t) { copyValue(f, t, s); });
        if (row.reaction)
            row.reaction();
        return;
    }
    if (auto* box = qobject_cast<QCheckBox*>(c)) {
        box->setChecked(s.*f.boolMember);
    } else if (auto* choice = qobject_cast<QComboBox*>(c)) {
        // With three entries, a stored 5 selects -1, that is no entry; 0 to 2 select themselves.
        const int v = s.*f.intMember;
        // A control given an index outside its list shows no entry.
        choice->setCurrentIndex(v >= 0 && v < choice->count() ? v : -1);
    } else if (auto* number = qobject_cast<QSpinBox*>(c)) {
        number->setValue(s.*f.intMember);
    } else if (auto* edit = qobject_cast<QLineEdit*>(c)) {
        // Assigning the same text would move the caret of a box being edited.
        if (edit->text() != s.*f.textMember)
            edit->setText(s.*f.textMember);
    } else if (auto* swatch = qobject_cast<ColorSwatch*>(c)) {
        swatch->setColor(colorOfBgr(s.*f.intMember));
    }
}

void OptionTable::show(const JobSettings& s)
{
    // A reaction may change the control of another row. If that row comes later, its value from s
    // is set over the change; if it came earlier, the reaction's value stays.
    for (const OptionRow& row : m_rows)
        showRow(row, s);
}

void OptionTable::showQuietly(const JobSettings& s)
{
    // Stored up front because the blocked signals below will not write anything; this also covers
    // the rows without a control.
    m_settings.set(s);
    for (const OptionRow& row : m_rows) {
        if (!row.control)
            continue;
        const QSignalBlocker quiet(row.control);
        showRow(row, s);
    }
    // What a control could not take (an index outside its list) is what it shows.
    for (const OptionRow& row : m_rows) {
        // A spin box clamps as well: given 500 in a range ending at 100 it shows 100, and 100 is
        // stored here.
        if (auto* choice = qobject_cast<QComboBox*>(row.control))
            m_settings.update([&](JobSettings& t) { t.*row.field->intMember = choice->currentIndex(); });
        else if (auto* number = qobject_cast<QSpinBox*>(row.control))
            m_settings.update([&](JobSettings& t) { t.*row.field->intMember = number->value(); });
    }
}

void OptionTable::change(const std::function<void(JobSettings&)>& edit)
{
    // Edits a copy and compares it with the state before, so fields that reactions change along
    // the way do not count as edited. The copy is not stored as a whole: an edit to a field
    // without a row is dropped.
    const JobSettings before = m_settings.get();
    JobSettings after = before;
    edit(after);
    for (const OptionRow& row : m_rows)
        if (!sameValue(*row.field, before, after))
            showRow(row, after);
}

void OptionTable::showStored(const char* key)
{
    // An unknown key does nothing, and so does a row without a control, since its value is
    // compared with itself.
    if (const OptionRow* r = row(QString::fromLatin1(key)))
        showRow(*r, m_settings.get());
}

const OptionRow* OptionTable::row(const QString& key) const
{
    for (const OptionRow& r : m_rows)
        if (key.compare(QLatin1String(r.field->key), Qt::CaseInsensitive) == 0)
            return &r;
    // A returned row points into m_rows and is valid only until bind replaces them.
    return nullptr;
}

} // namespace orvane
