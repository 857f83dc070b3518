/*
 * Runs the update cycle: fetch the feed, pick a newer release, offer it, and on consent download,
 * verify and hand it over. The timer and the user both enter through start(), which folds a
 * request made during a check into that check; the answer to an offer leads to install() or
 * skip(). Flags keep a second check or installation from starting while one is suspended. Failures
 * travel as UpdateError up to check() and install(), which log them and decide whether the prompt
 * shows them. Without the key read in the constructor, no stage runs.
 */
#include "platform/linux/update/SignedUpdates.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryFile>

#include <utility>

namespace {

Q_LOGGING_CATEGORY(updates, "parlino.updates")

constexpr qint64 feedLimit = 1 << 20;
const QString downloadSuffix = QStringLiteral(".download");

// A version from the feed becomes part of a file name: only plain characters, no path.
QString fileVersion(const QString& version) {
    // "2.0/../x" becomes "2.0_.._x"; the cut to 64 characters keeps the file name within bounds.
    QString safe = version;
    safe.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9.+~-]")), QStringLiteral("_"));
    return safe.left(64);
}

} // namespace

SignedUpdates::SignedUpdates(UpdateSettings settings, std::unique_ptr<UpdatePrompt> prompt,
                             QObject* parent)
    : QObject(parent), m_settings(std::move(settings)), m_prompt(std::move(prompt)) {
    if (const std::optional<QByteArray> raw =
            channelKey(m_settings.entries, m_settings.officialFeed))
        m_key = Ed25519Key::fromRaw(*raw);
    if (!m_key)
        return;
    m_schedule.setInterval(m_settings.firstCheck);
    // The timer repeats, so its first tick swaps the short start-up delay for the regular
    // interval: with the defaults, two minutes and then 24 hours.
    connect(&m_schedule, &QTimer::timeout, this, [this] {
        m_schedule.setInterval(m_settings.interval);
        start(false);
    });
    m_schedule.start();
}

// A QPointer to this object is not yet null while this body runs, so the coroutines that abort()
// resumes need m_closing to know they must stop. The members they touch are still alive here.
SignedUpdates::~SignedUpdates() {
    // A running transfer ends now, and says nothing on the way out.
    m_closing = true;
    m_feedFetch.abort();
    m_fileFetch.abort();
}

void SignedUpdates::start(bool user) {
    if (!configured())
        return;
    // A download shows its own progress, and nothing may cover it.
    if (m_installing)
        return;
    // A user who joins a scheduled check sees the `checking` message once; asking again while
    // waiting adds nothing.
    if (m_checking) {
        // The check under way answers the user too.
        if (user && !std::exchange(m_userWaiting, true))
            m_prompt->checking();
        return;
    }
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    check(user);
}

QCoro::Task<> SignedUpdates::check(bool user) {
    if (!configured() || m_checking)
        co_return;
    m_checking = true;
    m_userWaiting = user;
    if (user)
        m_prompt->checking();
    // The object can be deleted during the await, so members are touched again only after this
    // pointer has been tested.
    const QPointer<SignedUpdates> self(this);
    std::optional<AppcastItem> newest;
    std::optional<UpdateError> error;
    try {
        QBuffer feed;
        feed.open(QIODevice::WriteOnly);
        co_await m_feedFetch.get(QUrl(m_settings.officialFeed), feedLimit, feed);
        const std::optional<QList<AppcastItem>> items = parseAppcast(feed.data());
        if (!items)
            throw UpdateError(UpdateFailure::malformedFeed);
        newest = newestUpdate(*items, m_settings.currentVersion, m_settings.systemVersion);
    } catch (const UpdateError& failure) {
        // For the feed, the limit is our own and not an announced size, so an overlong feed is
        // reported as malformed.
        if (failure.failure == UpdateFailure::wrongLength)
            error = UpdateError(UpdateFailure::malformedFeed, QStringLiteral("feed too large"));
        else
            error = failure;
    }
    if (!self || m_closing)
        co_return;
    // Cleared before any of the returns below, or no later check could start.
    m_checking = false;
    // Read after the await and not taken from `user`, since the user may have joined in the
    // meantime.
    const bool speak = std::exchange(m_userWaiting, false);
    if (m_installing)
        co_return; // an update from an earlier offer is on its way
    if (error) {
        qCInfo(updates) << "update check failed:" << int(error->failure) << error->detail;
        if (speak && error->failure != UpdateFailure::cancelled)
            m_prompt->failed(error->failure, error->detail);
        co_return;
    }
    if (!newest) {
        if (speak)
            m_prompt->upToDate(m_settings.currentVersion);
        co_return;
    }
    // A version the user skipped comes back only when they ask.
    if (!speak && newest->version == skippedVersion())
        co_return;
    // The answer may come after this coroutine has ended, so the callback holds its own copy of
    // the item and a guarded pointer. `later` stores nothing, and the next check offers the
    // release again.
    const AppcastItem item = *newest;
    m_prompt->offer(item, m_settings.currentVersion, speak,
                    [self, item](UpdatePrompt::Answer answer) {
                        if (!self)
                            return;
                        if (answer == UpdatePrompt::Answer::install)
                            self->install(item);
                        else if (answer == UpdatePrompt::Answer::skip)
                            self->skip(item.version);
                    });
}

QCoro::Task<> SignedUpdates::install(AppcastItem item) {
    if (!configured() || m_installing)
        co_return;
    m_installing = true;
    const QPointer<SignedUpdates> self(this);
    std::optional<UpdateError> error;
    bool replaced = false;
    try {
        // download() works on references to `item` and `replaced`; both live in this coroutine's
        // frame, which waits here until it is done.
        co_await download(item, replaced);
    } catch (const UpdateError& failure) {
        error = failure;
    }
    if (!self || m_closing)
        co_return;
    m_installing = false;
    if (error) {
        qCInfo(updates) << "update not installed:" << int(error->failure) << error->detail;
        if (error->failure != UpdateFailure::cancelled)
            m_prompt->failed(error->failure, error->detail);
    } else if (replaced) {
        // Copies, so that the restart callback needs nothing from this object when it is finally
        // called.
        const QString appImage = m_settings.installation.appImage;
        auto restart = m_settings.restart;
        m_prompt->replaced(item.shownVersion(), [restart, appImage] {
            if (restart)
                restart(appImage);
        });
    } else {
        m_prompt->handedOver(item.shownVersion());
    }
}

// Throws UpdateError; whatever it downloaded is gone unless it passed every check.
QCoro::Task<> SignedUpdates::download(const AppcastItem& item, bool& replaced) {
    const Installation& here = m_settings.installation;
    // Here the person gets the release page instead of a file. `replaced` stays false, so
    // install() reports a hand-over.
    if (here.kind == Installation::Kind::other) {
        if (!m_settings.open || !m_settings.open(item.page()))
            throw UpdateError(UpdateFailure::cannotOpen, item.page().toDisplayString());
        co_return;
    }
    const std::optional<Enclosure> enclosure = here.pick(item);
    if (!enclosure)
        throw UpdateError(UpdateFailure::noDownload);
    if (enclosure->url.scheme() != QLatin1String("https"))
        throw UpdateError(UpdateFailure::insecure, enclosure->url.toDisplayString());

    const QDir folder(m_settings.downloadDirectory);
    if (!folder.mkpath(QStringLiteral(".")))
        throw UpdateError(UpdateFailure::cannotSave, folder.path());
    // Left by a run that ended in the middle of a download.
    for (const QString& name :
         folder.entryList({QStringLiteral("*") + downloadSuffix}, QDir::Files))
        QFile::remove(folder.filePath(name));

    // The temporary file deletes itself when it goes out of scope, so every throw up to
    // setAutoRemove(false) leaves nothing behind.
    QTemporaryFile file(folder.filePath(QStringLiteral("parlino-XXXXXX") + downloadSuffix));
    if (!file.open())
        throw UpdateError(UpdateFailure::cannotSave, file.errorString());
    const qint64 length = enclosure->length;
    const QPointer<SignedUpdates> self(this);
    // The prompt may keep this callback longer than the updater lives, hence the guarded pointer.
    const auto cancel = [self] {
        if (self)
            self->m_fileFetch.abort();
    };
    m_prompt->downloading(0, length, cancel);
    const qint64 size =
        co_await m_fileFetch.get(enclosure->url, length, file, [&](qint64 received) {
            m_prompt->downloading(received, length, cancel);
        });
    // The announced length is also the limit given to get(), which stops a longer file; this
    // catches a shorter one, such as 900 bytes of 1000.
    if (size != length)
        throw UpdateError(UpdateFailure::wrongLength,
                          QStringLiteral("%1 bytes, %2 announced").arg(size).arg(length));
    // QFile buffers writes, and the mapping below shows only what has reached the file; without
    // the flush the signature would be checked against an incomplete tail.
    if (!file.flush())
        throw UpdateError(UpdateFailure::cannotSave, file.errorString());
    const uchar* mapped = file.map(0, size);
    if (!mapped)
        throw UpdateError(UpdateFailure::cannotSave, file.errorString());
    const QByteArrayView bytes(mapped, size);
    if (!m_key->verify(bytes, enclosure->signature))
        throw UpdateError(UpdateFailure::badSignature);

    // The new AppImage is written from the same mapping that was verified; the temporary file then
    // goes away by itself.
    if (here.kind == Installation::Kind::appImage) {
        replaceFile(here.appImage, bytes);
        replaced = true;
        co_return;
    }
    // The package installer opens it after we have let go: it stays, under a plain name.
    const QString package =
        folder.filePath(QStringLiteral("parlino_%1.deb").arg(fileVersion(item.version)));
    // QFile's rename does not overwrite, so a package left from an earlier download of this
    // version has to go first.
    QFile::remove(package);
    file.unmap(const_cast<uchar*>(mapped));
    // From here the file must outlive this object; if the rename fails, the explicit remove() does
    // what the automatic one no longer will.
    file.setAutoRemove(false);
    if (!file.rename(package)) {
        file.remove();
        throw UpdateError(UpdateFailure::cannotSave, file.errorString());
    }
    if (!m_settings.open || !m_settings.open(QUrl::fromLocalFile(package)))
        throw UpdateError(UpdateFailure::cannotOpen, package);
}

// A missing file, broken JSON or a value that is not a string all give an empty string.
QString SignedUpdates::skippedVersion() const {
    QFile file(m_settings.stateFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll())
        .object()
        .value(QStringLiteral("skippedVersion"))
        .toString();
}

// Only one version is remembered: skipping 1.3 after 1.2 replaces 1.2. QSaveFile puts the new
// state in place at commit(), so a failed write leaves the former file as it was.
void SignedUpdates::skip(const QString& version) {
    QDir().mkpath(QFileInfo(m_settings.stateFile).absolutePath());
    QSaveFile file(m_settings.stateFile);
    const QByteArray state = QJsonDocument(QJsonObject{{QStringLiteral("skippedVersion"), version}})
                                 .toJson(QJsonDocument::Compact);
    if (!file.open(QIODevice::WriteOnly) || file.write(state) != state.size() || !file.commit())
        qCWarning(updates) << "cannot remember the skipped version:" << file.errorString();
}
