#pragma once

// Launch at login.
class LoginItem {
public:
    enum class Status { notRegistered, enabled, requiresApproval, notFound };

    virtual ~LoginItem() = default;

    virtual Status status() const = 0;
    virtual bool enable() = 0;  // false when the registration could not be written
    virtual bool disable() = 0; // false when it could not be removed
    // Opens the desktop's own list of login items, where the desktop has one.
    virtual void openSettings() = 0;
};
