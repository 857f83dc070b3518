#pragma once

// Software updates. Only a signed release build has an update channel; a local build has none,
// and then the application offers no update command.
class UpdateManager {
public:
    virtual ~UpdateManager() = default;

    // An update channel is configured and the updater runs.
    virtual bool configured() const = 0;
    // A check the user asked for; the updater shows its own progress and result.
    virtual void checkForUpdates() = 0;
};
