#pragma once

#include <QString>

// The application's identifier: the name of its data folder, keyring service, desktop file,
// autostart entry and D-Bus names.
namespace AppIdentity {
inline constexpr char id[] = "com.kestrune.Parlino";

inline QString identifier() {
    return QString::fromLatin1(id);
}

// Where the running instance takes calls from outside (key bindings, scripts, a second start).
inline QString objectPath() {
    return QStringLiteral("/com/kestrune/Parlino");
}
inline QString dictationInterface() {
    return QStringLiteral("com.kestrune.Parlino.Dictation");
}
} // namespace AppIdentity
