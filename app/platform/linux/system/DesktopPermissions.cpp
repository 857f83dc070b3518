/*
 * Adapts the free functions of PermissionsManager to the Permissions interface, so that code
 * holding a Permissions object reaches the desktop's checks; it keeps no state, and each call goes
 * straight through.
 */
#include "platform/linux/system/DesktopPermissions.h"

#include "platform/linux/system/PermissionsManager.h"

bool DesktopPermissions::accessibilityEnabled() const {
    return PermissionsManager::accessibilityEnabled();
}

bool DesktopPermissions::requestAccessibility() {
    return PermissionsManager::requestAccessibility();
}

bool DesktopPermissions::microphoneAuthorized() const {
    return PermissionsManager::microphoneAuthorized();
}

bool DesktopPermissions::requestMicrophone() {
    return PermissionsManager::requestMicrophone();
}

void DesktopPermissions::openSettings(const QString& pane) {
    PermissionsManager::settings(pane);
}
