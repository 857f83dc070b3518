#pragma once

#include "platform/Permissions.h"

// The permissions of a Linux desktop: the accessibility bus and the default input device.
class DesktopPermissions : public Permissions {
public:
    bool accessibilityEnabled() const override;
    bool requestAccessibility() override;
    bool microphoneAuthorized() const override;
    bool requestMicrophone() override;
    void openSettings(const QString& pane) override;
};
