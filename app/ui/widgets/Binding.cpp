/*
 * Connects controls and settings in both directions: follow copies a field into the control, and a
 * second connection per control writes the user's change through studio.change. The lambdas hold
 * the Studio by reference, so it must outlive the controls.
 */
#include "ui/widgets/Binding.h"

#include "studio/Studio.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QSignalBlocker>
#include <QSlider>

namespace Binding {

namespace {

// Shows the field now and after every change of the settings, while the control lives.
template <typename Control>
void follow(Control* control, Studio& studio, std::function<void(Control*)> show) {
    const auto refresh = [control, show] {
        // Without the blocker, showing a value would emit the control's change signal and store it
        // again.
        const QSignalBlocker quiet(control);
        show(control);
    };
    refresh();
    // With the control as context, the connection ends when it is destroyed.
    QObject::connect(&studio, &Studio::prefsChanged, control, refresh);
}

} // namespace

void check(QAbstractButton* box, Studio& studio, Read<bool> read, Write<bool> write) {
    // Must come first, since setChecked does nothing on a button that is not checkable.
    box->setCheckable(true);
    follow<QAbstractButton>(box, studio, [&studio, read](QAbstractButton* shown) {
        shown->setChecked(read(studio.prefs()));
    });
    QObject::connect(box, &QAbstractButton::toggled, box, [&studio, write](bool on) {
        studio.change([&](Preferences& prefs) { write(prefs, on); });
    });
}

void check(QAbstractButton* box, Studio& studio, bool Preferences::*field) {
    check(
        box, studio, [field](const Preferences& prefs) { return prefs.*field; },
        [field](Preferences& prefs, bool on) { prefs.*field = on; });
}

// Add the items before this call: the first item added to an empty combo becomes current and would
// be stored as a choice.
void combo(QComboBox* combo, Studio& studio, Read<QVariant> read, Write<QVariant> write) {
    follow<QComboBox>(combo, studio, [&studio, read](QComboBox* shown) {
        shown->setCurrentIndex(shown->findData(read(studio.prefs())));
    });
    QObject::connect(combo, &QComboBox::currentIndexChanged, combo,
                     [combo, &studio, write](int index) {
                         if (index < 0)
                             return;
                         const QVariant value = combo->itemData(index);
                         studio.change([&](Preferences& prefs) { write(prefs, value); });
                     });
}

void slider(QSlider* slider, Studio& studio, Read<int> read, Write<int> write) {
    // Set the range beforehand, because setValue clamps: with a range of 0 to 10, a stored 20
    // shows as 10.
    follow<QSlider>(slider, studio,
                    [&studio, read](QSlider* shown) { shown->setValue(read(studio.prefs())); });
    QObject::connect(slider, &QSlider::valueChanged, slider, [&studio, write](int value) {
        studio.change([&](Preferences& prefs) { write(prefs, value); });
    });
}

} // namespace Binding
