/*
 * Turns a stored exception into a short fixed word that tests can compare, by rethrowing it and
 * letting the catch clauses sort it by type. A null pointer means that nothing was thrown and
 * gives "ok".
 */
#include "TaskRunner.h"

#include "ConnectionIssue.h"
#include "Errors.h"

#include <QMetaEnum>

namespace TaskRunner {

QString describe(const std::exception_ptr& error) {
    if (!error)
        return QStringLiteral("ok");
    try {
        std::rethrow_exception(error);
    } catch (const ConnectionIssue& issue) {
        // There is no default case: a kind not listed leaves the switch and ends as "unknown",
        // like an exception of a foreign type.
        switch (issue.kind()) {
        case ConnectionIssue::unauthorized:
            return QStringLiteral("unauthorized");
        case ConnectionIssue::forbidden:
            return QStringLiteral("forbidden");
        case ConnectionIssue::modelUnavailable:
            return QStringLiteral("modelUnavailable");
        case ConnectionIssue::rateLimit:
            return QStringLiteral("rateLimit");
        case ConnectionIssue::network:
            return QStringLiteral("network");
        case ConnectionIssue::service:
            return QStringLiteral("service");
        case ConnectionIssue::malformed:
            return QStringLiteral("malformed");
        case ConnectionIssue::tooLarge:
            return QStringLiteral("tooLarge");
        }
    } catch (const Cancelled&) {
        return QStringLiteral("cancelled");
    } catch (const FileError&) {
        return QStringLiteral("file error");
    } catch (const std::exception& other) {
        // This handler follows the specific ones because it would also catch any of them derived
        // from std::exception.
        return QStringLiteral("other: ") + QString::fromUtf8(other.what());
    } catch (...) {
    }
    return QStringLiteral("unknown");
}

} // namespace TaskRunner
