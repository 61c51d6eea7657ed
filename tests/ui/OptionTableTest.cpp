/*
 * Checks that each row of the window's option table ties one job field to one control, in both
 * directions. The test stores a preset whose fields are moved away from the values they held,
 * opens the window on it and compares every row's control with the window's settings. It then
 * edits the controls one after another and compares the settings before and after each edit, so a
 * change that lands in another field shows up. Both directions compare text: shown() reads a
 * control and valueOf() a field, and the two have to agree on the form for each kind of field.
 */
#include "MainTestSupport.h"

#include "orvane/settings/AppSettings.h"
#include "orvane/ui/OptionTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

#include <map>

using namespace orvane;
using namespace maintest;

namespace {

// A value of the field other than the one it holds in s, as far as the
// field allows another one than its neighbours (the n-th field) get.
void changeField(JobSettings& s, const JobField& f, int n)
{
    switch (f.kind) {
    case FieldKind::Boolean:
        s.*f.boolMember = !(s.*f.boolMember);
        break;
    case FieldKind::Index: {
        const int count = f.maxValue + 1;
        // With three choices and n = 7 this gives 1. A field that already holds 1 moves on to 2,
        // and index 2 would wrap to 0. A field with a single choice stays at 0.
        int v = n % count;
        if (v == s.*f.intMember)
            v = (v + 1) % count;
        s.*f.intMember = v;
        break;
    }
    case FieldKind::Integer: {
        // With a range of 1 to 100 and n = 5 this gives 9, and a field that already holds 9 gets 1
        // instead. Once the sum passes the maximum, neighbouring fields share that maximum. A
        // field whose minimum equals its maximum keeps its value.
        int v = std::min(f.minValue + 3 + n, f.maxValue);
        if (v == s.*f.intMember)
            v = f.minValue;
        s.*f.intMember = v;
        break;
    }
    case FieldKind::Colour:
        // Flipping bits gives a different number whatever the field holds, and each of the three
        // low bytes changes by a different amount: 0 becomes 0x102030.
        s.*f.intMember ^= 0x102030;
        break;
    case FieldKind::Text:
    case FieldKind::UnicodeText:
        s.*f.textMember += QStringLiteral("_2");
        break;
    }
}

bool sameField(const JobSettings& a, const JobSettings& b, const JobField& f)
{
    // A null member pointer means the field is not of that type. Text is what remains, so a field
    // without a bool or int member must have a text member.
    if (f.boolMember)
        return a.*f.boolMember == b.*f.boolMember;
    if (f.intMember)
        return a.*f.intMember == b.*f.intMember;
    return a.*f.textMember == b.*f.textMember;
}

// What the control shows, as the field's value would be written.
QString shown(QWidget* control)
{
    // The cast gives null for a control of another class, so the first match decides. Numbers come
    // back as decimal text, a check box as 1 or 0, and an unknown control as a question mark,
    // which no number field's text can equal.
    if (auto* box = qobject_cast<QCheckBox*>(control))
        return QString::number(box->isChecked() ? 1 : 0);
    if (auto* choice = qobject_cast<QComboBox*>(control))
        return QString::number(choice->currentIndex());
    if (auto* number = qobject_cast<QSpinBox*>(control))
        return QString::number(number->value());
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit->text();
    if (auto* swatch = qobject_cast<ColorSwatch*>(control))
        return QString::number(bgrOfColor(swatch->color()));
    return QStringLiteral("?");
}

QString valueOf(const JobSettings& s, const JobField& f)
{
    // Boolean, index, integer and colour fields all go through fieldIntValue(), so a ticked option
    // has to come out as 1 to match shown().
    if (f.textMember)
        return s.*f.textMember;
    return QString::number(fieldIntValue(s, f));
}

// Changes the control as a user would end up changing it.
void editControl(QWidget* control)
{
    // Each edit must end in a value other than the present one. A choice at index 2 of 3 wraps to
    // 0, and a spin box at its maximum goes to its minimum, where adding one would be clamped and
    // change nothing.
    if (auto* box = qobject_cast<QCheckBox*>(control))
        box->setChecked(!box->isChecked());
    else if (auto* choice = qobject_cast<QComboBox*>(control))
        choice->setCurrentIndex((choice->currentIndex() + 1) % choice->count());
    else if (auto* number = qobject_cast<QSpinBox*>(control))
        number->setValue(number->value() == number->maximum() ? number->minimum() : number->value() + 1);
    else if (auto* edit = qobject_cast<QLineEdit*>(control))
        edit->setText(edit->text() + QStringLiteral("x"));
    else if (auto* swatch = qobject_cast<ColorSwatch*>(control))
        swatch->setColor(QColor(1, 2, 3));
}

} // namespace

class OptionTableWindow : public MainTest {};

// Every row joins its own field and its own control, both ways: a wrongly
// bound control shows another option's value or writes into another field.
TEST_F(OptionTableWindow, EveryOptionReachesItsControlAndComesBackFromIt)
{
    JobSettings stored;
    writePreset(QStringLiteral("All"), [&](JobSettings& s) {
        int n = 0;
        for (const JobField& f : jobFields())
            changeField(s, f, n++);
        // Set after the loop, so that the stored folder is the fixture's own and not a text that
        // changeField() has extended. The copy for the later comparison is taken last for the same
        // reason.
        s.OutputFolder = outputFolder;
        stored = s;
    });
    // The preset's name has to be saved before the window is opened, because the window is
    // expected to start with that preset in force.
    AppSettings app;
    app.SelSettings = QStringLiteral("All");
    SaveAppSettings(programFolder(), app);

    const std::map<QString, QString> documentedControls{
        {"ResizeChecked", "cbResize"},      {"RsMode", "cbRsMode"},
        {"RsType", "cbRsType"},             {"RsAlign", "cbRsAlign"},
        {"RsValign", "cbRsValign"},         {"RsWidth", "seRsWidth"},
        {"RsHeight", "seRsHeight"},         {"AspectRatio", "cbAspectRatio"},
        {"Filter", "cbFilter"},             {"ChangeDPI", "cbChangeDPI"},
        {"NewDPI", "seNewDPI"},             {"WatermarkChecked", "cbAddWatermark"},
        {"WmType", "cmWmType"},             {"WmText", "edtWmText"},
        {"WmImage", "feWmImage"},           {"RemoveBgChecked", "cbRemoveBg"},
        {"WmBgColor", "shBgColor"},         {"WmPosit", "cbWmPosit"},
        {"WmAngle", "seWmAngle"},           {"WmTrans", "seWmTrans"},
        {"RenameChecked", "cbRename"},      {"RnMask", "edtRnMask"},
        {"StartNo", "seStartNo"},           {"OutputFormat", "cbOutputFormat"},
        {"OutputFolder", "edtOutputFolder"}, {"JPEGQuality", "cbJPEG_Quality"},
        {"PNGComp", "cbPNG_Compression"},   {"TIFFComp", "cbTIFF_Compression"},
        {"PDFComp", "cbPDFCompression"},    {"BmpColor", "cbBmpColor"},
        {"GIFColor", "cbGIFColor"},         {"PCXColor", "cbPCXColor"},
        {"TGAColor", "cbTGAColor"},         {"ChangeCase", "cbChangeCase"},
        {"KeepDateTime", "cbKeepDateTime"}, {"RemoveExif", "cbRemoveExif"},
        {"KeepQuality", "cbKeepQuality"},   {"RsNoEnlarge", "cbRsNoEnlarge"},
        {"AutoRotate", "cbAutoRotate"},
        {"TargetKB", "seTargetKB"},
    };
    auto w = openWindow();
    const JobSettings start = w->settings();
    int withControl = 0;
    for (const OptionRow& row : w->options().rows()) {
        const JobField& f = *row.field;
        // The table has one row whose field is no preset key. It was never stored, so only its
        // control is compared below.
        if (findJobField(QString::fromLatin1(f.key))) {
            EXPECT_TRUE(sameField(start, stored, f)) << f.key << " is not the stored value";
        }
        // A field without a control still had its stored value compared above; only the checks on
        // the control are skipped.
        if (!row.control)
            continue;
        ++withControl;
        EXPECT_EQ(shown(row.control), valueOf(start, f)) << f.key << " shows another value";
        // The controls keep the names the options are documented with.
        const auto named = documentedControls.find(QString::fromLatin1(f.key));
        if (named != documentedControls.end()) {
            EXPECT_EQ(row.control->objectName(), named->second) << f.key;
        }
    }
    EXPECT_EQ(w->options().rows().size(), jobFields().size() + 1) << "every preset key and the PDF compression";
    // Rows without a control are passed over silently, so this lower bound keeps the loop from
    // succeeding with hardly anything compared.
    EXPECT_GE(withControl, 36);

    for (const OptionRow& row : w->options().rows()) {
        if (!row.control)
            continue;
        // Taken anew for each row, because the edits add up: compared with the first snapshot,
        // every earlier edit would look like a side effect of this one.
        const JobSettings before = w->settings();
        editControl(row.control);
        const JobSettings after = w->settings();
        EXPECT_EQ(shown(row.control), valueOf(after, *row.field)) << row.field->key;
        // The width and height fields are coupled on purpose.
        const auto coupled = [](const JobField& a, const JobField& b) {
            // Both keys must be in the set. Editing RsWidth may therefore change RsHeight, but a
            // change of any other field is still reported.
            const QSet<QString> sizes{QStringLiteral("RsWidth"), QStringLiteral("RsHeight")};
            return sizes.contains(QString::fromLatin1(a.key)) && sizes.contains(QString::fromLatin1(b.key));
        };
        for (const OptionRow& other : w->options().rows())
            if (other.field != row.field && !coupled(*row.field, *other.field)) {
                EXPECT_TRUE(sameField(before, after, *other.field))
                    << "changing " << row.field->key << " changed " << other.field->key;
            }
    }
}
