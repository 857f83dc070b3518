#pragma once

#include "platform/LoginItem.h"

#include <QString>

#include <optional>

// Launch at login through an XDG autostart entry, which every desktop that follows the XDG
// autostart rules starts at login. Never needs approval.
class AutostartLoginItem final : public LoginItem {
public:
    // `program`: the binary the entry starts.
    explicit AutostartLoginItem(QString program);
    // Starts the running binary.
    AutostartLoginItem();

    Status status() const override;
    bool enable() override;
    bool disable() override;
    void openSettings() override;

    // $XDG_CONFIG_HOME/autostart/com.kestrune.Parlino.desktop (~/.config when the variable is
    // unset or not absolute).
    static QString path();
    // The Exec value that runs `program` with no arguments, quoted and escaped so that a desktop
    // launcher passes the path through unchanged; nothing for a path that no entry can carry
    // to every launcher (control characters, "%").
    static std::optional<QString> execValue(const QString& program);

private:
    QString program;
};
