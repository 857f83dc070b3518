#pragma once

#include "platform/linux/update/Appcast.h"
#include "platform/linux/update/UpdateFailure.h"

#include <functional>

// What the updater tells the person and asks them. The application shows dialogs; each call
// replaces what the previous one showed.
class UpdatePrompt {
public:
    enum class Answer { install, later, skip };

    virtual ~UpdatePrompt() = default;

    // A check the user asked for has begun.
    virtual void checking() = 0;
    // A check the user asked for found nothing newer than `current`.
    virtual void upToDate(const QString& current) = 0;
    // `item` is newer than `current`; `answer` is called once with the person's choice.
    // `asked`: the user asked for the check, rather than the schedule.
    virtual void offer(const AppcastItem& item, const QString& current, bool asked,
                       std::function<void(Answer)> answer) = 0;
    // Bytes of the download so far; `cancel` stops it.
    virtual void downloading(qint64 received, qint64 total, std::function<void()> cancel) = 0;
    // The AppImage now holds `version`; `restart` ends this run and starts the new one.
    virtual void replaced(const QString& version, std::function<void()> restart) = 0;
    // The package or the release page went to the desktop.
    virtual void handedOver(const QString& version) = 0;
    // A check the user asked for, or an installation, stopped.
    virtual void failed(UpdateFailure failure, const QString& detail) = 0;
};
