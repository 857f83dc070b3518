#include "ProviderClients.h"

#include "ConnectionIssue.h"

namespace {
// Until the provider clients land, other providers answer as an unreachable service.
class Unreachable : public TranscriptionProvider {
public:
    QCoro::Task<QSet<QString>> models(QString, CancelToken) const override {
        throw ConnectionIssue(ConnectionIssue::network);
        co_return {};
    }
    QCoro::Task<QString> transcribe(QString, QString, QString, QList<Term>,
                                    CancelToken) const override {
        throw ConnectionIssue(ConnectionIssue::network);
        co_return {};
    }
    QCoro::Task<QString> edit(QString, QString, Style, Preferences, CancelToken) const override {
        throw ConnectionIssue(ConnectionIssue::network);
        co_return {};
    }
};
} // namespace

std::shared_ptr<TranscriptionProvider> ProviderClients::make(AIProvider, const Preferences&) {
    return std::make_shared<Unreachable>();
}
