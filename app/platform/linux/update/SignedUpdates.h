#pragma once

#include "platform/UpdateManager.h"
#include "platform/linux/update/Appcast.h"
#include "platform/linux/update/Ed25519Key.h"
#include "platform/linux/update/Installation.h"
#include "platform/linux/update/SecureFetch.h"
#include "platform/linux/update/UpdateChannel.h"
#include "platform/linux/update/UpdatePrompt.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Everything the updater works with. A release build fills it from its own configuration
// (release()); tests fill it with theirs.
struct UpdateSettings {
    ChannelEntries entries;
    QString officialFeed = QString::fromLatin1(::officialFeed);
    QString currentVersion;
    QString systemVersion; // compared with a release's minimum system
    Installation installation;
    QString stateFile;                           // remembers the skipped version
    QString downloadDirectory;                   // downloads live here until checked
    std::function<bool(const QUrl&)> open;       // hands a file or page to the desktop
    std::function<void(const QString&)> restart; // ends this run and starts the given AppImage
    std::chrono::milliseconds firstCheck = std::chrono::minutes(2);
    std::chrono::milliseconds interval = std::chrono::hours(24);

    static UpdateSettings release();
};

// The updater of a release build: a signed appcast over HTTPS, checked a little after start-up
// and then daily, and at once when the user asks. Without a valid channel configuration it is
// inert: configured() is false and it never touches the network.
class SignedUpdates : public QObject, public UpdateManager {
    Q_OBJECT
public:
    SignedUpdates(UpdateSettings settings, std::unique_ptr<UpdatePrompt> prompt,
                  QObject* parent = nullptr);
    ~SignedUpdates() override;

    bool configured() const override { return m_key.has_value(); }
    void checkForUpdates() override { start(true); }

    // Runs one check; a scheduled one (`user` false) speaks only when there is something new.
    QCoro::Task<> check(bool user);
    // Downloads, checks and hands over the release; a file that fails its check is deleted.
    QCoro::Task<> install(AppcastItem item);

    QString skippedVersion() const;

private:
    void start(bool user);
    QCoro::Task<> download(const AppcastItem& item, bool& replaced);
    void skip(const QString& version);

    UpdateSettings m_settings;
    std::unique_ptr<UpdatePrompt> m_prompt;
    std::optional<Ed25519Key> m_key;
    QNetworkAccessManager m_network;
    SecureFetch m_feedFetch{m_network};
    SecureFetch m_fileFetch{m_network};
    QTimer m_schedule;
    bool m_checking = false;
    bool m_installing = false;
    bool m_userWaiting = false;
    bool m_closing = false;
};
