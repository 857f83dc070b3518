// Provider keys: verification against the provider, the credential store, the model catalogs,
// and the choice of providers. Keys are never shown or written anywhere but the keyring.
#include "studio/Studio.h"

#include "ConnectionIssue.h"
#include "ProviderHTTP.h"

#include <QPointer>

#include <algorithm>

// Keeps the keys in use, the model lists and the provider choice in step with each other. A key
// counts as in use only after verify has picked a candidate and runVerification has had an answer
// from the provider; then the credential and its models are set together, and offers consults
// both. Each provider has at most one current verification, tracked by a cancel token, and whoever
// replaces or removes it must cancel that token first. Changing the server address, removing a key
// or an unauthorized answer takes the credential out of use again.
std::shared_ptr<TranscriptionProvider> Studio::adapter(AIProvider provider,
                                                       const Preferences& options) const {
    if (provider == AIProvider::openai)
        return m_api;
    return m_clients(provider, options);
}

// A credential must exist even for the compatible server, where it may be an empty key. That
// server's list is not consulted, so any model name that is not blank passes; other providers must
// have listed the exact name.
bool Studio::offers(AIProvider provider, const QString& model) const {
    if (!m_credentials.contains(provider))
        return false;
    if (provider == AIProvider::custom)
        return !model.trimmed().isEmpty();
    return m_catalogs.value(provider).contains(model);
}

QString Studio::providerName(AIProvider provider) const {
    return provider.name(m_prefs.language);
}

void Studio::setCustomServer(const QString& address) {
    if (m_phase != Phase::idle)
        return;
    const QString trimmed = address.trimmed();
    // A blank address is stored as no address, so clearing an already empty field compares equal
    // below and keeps the credential.
    const std::optional<QString> stored =
        trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    if (stored == m_prefs.customURL)
        return;
    change([&](Preferences& prefs) { prefs.customURL = stored; });
    // The running check was made against the old address. Removing its token alone would not stop
    // it, and its late answer would set a credential for the new address.
    if (const auto running = m_verifications.constFind(AIProvider::custom);
        running != m_verifications.cend())
        running->cancel();
    m_verifications.remove(AIProvider::custom);
    QSet<AIProvider> checking = m_checkingProviders;
    checking.remove(AIProvider::custom);
    setCheckingProviders(checking);
    forgetCredential(AIProvider::custom);
}

// An empty result means the address can be used. The answer depends on keyed: an address that is
// fine without a key may be refused once a key would be sent to it.
QString Studio::customServerProblem(bool keyed) const {
    using Problem = ProviderHTTP::AddressProblem;
    switch (ProviderHTTP::problemWith(m_prefs.customURL.value_or(QString()), keyed)) {
    case Problem::none:
        return {};
    case Problem::missing:
        return text("Enter the server address.", "Zadejte adresu serveru.");
    case Problem::invalid:
    case Problem::notHttp:
        return text("The server address must start with http:// or https:// and name a host.",
                    "Adresa serveru musí začínat http:// nebo https:// a obsahovat název "
                    "počítače.");
    case Problem::keyExposed:
        return text("A key is sent only over HTTPS or to this computer. Use an https:// address "
                    "or remove the key.",
                    "Klíč se posílá jen přes HTTPS nebo na tento počítač. Použijte adresu "
                    "https://, nebo klíč odeberte.");
    }
    return {};
}

void Studio::verify(const QString& key, std::optional<AIProvider> provider, bool persist) {
    if (m_phase != Phase::idle)
        return;
    const AIProvider chosen = provider.value_or(m_prefs.speechProviderOrDefault());
    // Decided before trimming: a key of two spaces counts as typed, becomes empty and is refused
    // for a hosted provider, instead of silently falling back to the stored key.
    const bool typed = !key.isEmpty();
    QString candidate;
    if (typed) {
        candidate = key.trimmed();
    } else {
        try {
            candidate = m_keyStore->read(chosen).value_or(QString());
        } catch (...) {
            setMessage(text("Keychain is unavailable.", "Klíčenka není dostupná."));
            return;
        }
    }
    // The compatible server may need no key; its address is checked before anything is sent.
    if (chosen == AIProvider::custom) {
        if (const QString problem = customServerProblem(!candidate.isEmpty()); !problem.isEmpty()) {
            setMessage(providerName(chosen) + QStringLiteral(" · ") + problem);
            return;
        }
    } else if (candidate.isEmpty()) {
        setMessage(text("Enter an API key.", "Zadejte API klíč."));
        return;
    }

    if (const auto previous = m_verifications.constFind(chosen); previous != m_verifications.cend())
        previous->cancel();
    QSet<AIProvider> checking = m_checkingProviders;
    checking.insert(chosen);
    setCheckingProviders(checking);
    const CancelToken token;
    // Registered before the task starts, so that a later verify, removeKey or setCustomServer can
    // find the token and cancel this run.
    m_verifications.insert(chosen, token);
    runVerification(adapter(chosen, m_prefs), candidate, chosen, persist, typed, token);
}

QCoro::Task<> Studio::runVerification(std::shared_ptr<TranscriptionProvider> client,
                                      QString candidate, AIProvider provider, bool persist,
                                      bool typed, CancelToken token) {
    // The object may be destroyed while the request is awaited, so members are touched only after
    // this pointer has been checked.
    QPointer<Studio> self(this);
    QSet<QString> models;
    std::exception_ptr failure;
    try {
        models = co_await client->models(candidate, token);
    } catch (...) {
        failure = std::current_exception();
    }
    // A replaced or removed verification ends without a trace; its successor reports.
    if (!self || token.isCancelled())
        co_return;

    // The compatible server's list only suggests names; an answer at all proves it.
    if (!failure && provider != AIProvider::custom) {
        // One known model is enough, for speech or for text. With a and b known, an answer of b
        // and c passes, while c alone fails as modelUnavailable.
        const QStringList known = provider.speechModels() + provider.textModels();
        const bool usable = std::any_of(known.cbegin(), known.cend(), [&](const QString& model) {
            return models.contains(model);
        });
        if (!usable)
            failure = std::make_exception_ptr(ConnectionIssue(ConnectionIssue::modelUnavailable));
    }
    bool storeFailed = false;
    // A key read from the keyring is not written back. Saving comes before setCredential, so a new
    // key that could not be stored is not put to use either.
    if (!failure && persist && typed) {
        try {
            m_keyStore->save(provider, candidate);
        } catch (...) {
            failure = std::current_exception();
            storeFailed = true;
        }
    }

    if (!failure) {
        setCredential(provider, candidate, models);
        setMessage(providerName(provider) +
                   (provider == AIProvider::custom && candidate.isEmpty()
                        ? text(" · Server answered.", " · Server odpověděl.")
                        : text(" · Key verified.", " · Klíč ověřen.")));
    } else {
        // Only the very key in use is forgotten; a wrong new key leaves a good old one alone.
        const auto current = m_credentials.constFind(provider);
        if (current != m_credentials.cend() && *current == candidate)
            handleAuth(failure, provider);
        setMessage(providerName(provider) + QStringLiteral(" · ") +
                   (storeFailed ? saveFailure(failure) : explain(failure)));
    }
    // Read afresh, since checks of other providers may have begun or ended during the wait. A
    // cancelled run never gets here, so the code that cancels it has to settle the mark itself.
    QSet<AIProvider> checking = m_checkingProviders;
    checking.remove(provider);
    setCheckingProviders(checking);
}

// Rethrowing is how the stored exception's type is recovered. A keyring failure with any other
// status leaves its handler and ends at the general message.
QString Studio::saveFailure(const std::exception_ptr& error) const {
    try {
        std::rethrow_exception(error);
    } catch (const KeychainManager::Failure& failure) {
        // Neither the new key nor the old one is whole in the keyring any more.
        if (failure.status == KeychainManager::PartlySaved)
            return text("The key was only partly saved. Save it again or remove it.",
                        "Klíč se uložil jen zčásti. Uložte jej znovu, nebo jej odeberte.");
    } catch (...) {
    }
    return text("Could not save key.", "Klíč nelze uložit.");
}

// Other failures, such as a missing model or a keyring error, leave the credential in use.
void Studio::handleAuth(const std::exception_ptr& error, AIProvider provider) {
    try {
        std::rethrow_exception(error);
    } catch (const ConnectionIssue& issue) {
        // The key stays in the keyring: the next start-up verifies it again.
        if (issue.kind() == ConnectionIssue::unauthorized)
            forgetCredential(provider);
    } catch (...) {
    }
}

bool Studio::removeKey(std::optional<AIProvider> provider) {
    const AIProvider chosen = provider.value_or(m_prefs.speechProviderOrDefault());
    // Stopped before the keyring is touched, or a check still waiting for its answer could save
    // the key again after its removal.
    if (const auto running = m_verifications.constFind(chosen); running != m_verifications.cend())
        running->cancel();
    m_verifications.remove(chosen);
    QSet<AIProvider> checking = m_checkingProviders;
    checking.remove(chosen);
    setCheckingProviders(checking);

    try {
        m_keyStore->remove(chosen);
    } catch (...) {
        setMessage(text("Could not remove key.", "Klíč nelze odebrat."));
        return false;
    }
    // Reached only once the keyring has let go of the key, so a failed removal does not cost the
    // user a running recording. Any work under way is stopped, whichever provider it uses.
    if (m_phase != Phase::idle)
        cancel();
    forgetCredential(chosen);
    setMessage(text("Key removed.", "Klíč byl odebrán."));
    return true;
}

void Studio::selectSpeech(AIProvider provider) {
    if (m_phase != Phase::idle || provider == m_prefs.speechProviderOrDefault())
        return;
    // Each change is saved on its own, as a view would make it.
    Preferences prefs = m_prefs;
    prefs.speechProvider = provider;
    setPrefs(prefs);
    // The compatible server's model is the one typed for it, kept apart; `speechModel` stays.
    if (provider != AIProvider::custom) {
        // value(0) yields an empty name if the provider lists no speech models, where first()
        // would require one.
        prefs.speechModel = provider.speechModels().value(0);
        setPrefs(prefs);
    }
    prefs.enhancement = false;
    setPrefs(prefs);
    // Runs last because selectEditor starts from m_prefs, not from the local copy, and so builds
    // on the changes saved above.
    if (provider.edits())
        selectEditor(provider);
}

void Studio::selectEditor(AIProvider provider) {
    if (m_phase != Phase::idle || !provider.edits())
        return;
    Preferences prefs = m_prefs;
    prefs.editingProvider = provider;
    // first() needs a non-empty list: every provider that edits, apart from the compatible server,
    // must name at least one text model.
    if (provider != AIProvider::custom)
        prefs.textModel = provider.textModels().first();
    setPrefs(prefs);
}
