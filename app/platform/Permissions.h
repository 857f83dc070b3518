#pragma once

#include <QString>

// What the desktop allows dictation to do, asked afresh each time, and the requests that
// change it. The views call it; the controller only counts revisions (permissionRevision).
class Permissions {
public:
    virtual ~Permissions() = default;

    // Text fields of other applications can be reached for direct insertion.
    virtual bool accessibilityEnabled() const = 0;
    // Asks for it; opens the desktop's settings when that is still not enough. Whether it is on.
    virtual bool requestAccessibility() = 0;
    virtual bool microphoneAuthorized() const = 0;
    virtual bool requestMicrophone() = 0;
    // The desktop's settings for "Microphone", "Accessibility" or "LoginItems", where it has one.
    virtual void openSettings(const QString& pane) = 0;
};
