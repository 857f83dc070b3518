#pragma once

#include <QVariant>

#include <functional>

class QAbstractButton;
class QComboBox;
class QSlider;
class Studio;
struct Preferences;

// Ties a control to one field of the settings: the control shows the field, follows every
// change of the settings, and the user's change is stored through the controller. Setting a
// control from the settings never writes them back.
namespace Binding {

template <typename T> using Read = std::function<T(const Preferences&)>;
template <typename T> using Write = std::function<void(Preferences&, T)>;

// A check box or switch.
void check(QAbstractButton* box, Studio& studio, Read<bool> read, Write<bool> write);
void check(QAbstractButton* box, Studio& studio, bool Preferences::*field);
// A combo box whose items carry the field's values as their data. A value no item carries
// shows no selection.
void combo(QComboBox* combo, Studio& studio, Read<QVariant> read, Write<QVariant> write);
// A slider over the field's values.
void slider(QSlider* slider, Studio& studio, Read<int> read, Write<int> write);

} // namespace Binding
