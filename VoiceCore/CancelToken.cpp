#include "CancelToken.h"

#include "Errors.h"

void CancelToken::cancel() const {
    if (m_state->requested)
        return;
    // The flag goes first: a coroutine resumed by the signal's receivers must already see it.
    m_state->requested = true;
    emit m_state->cancelRequested();
}

void CancelToken::check() const {
    if (m_state->requested)
        throw Cancelled();
}

QMetaObject::Connection CancelToken::onCancel(const QObject* context,
                                              std::function<void()> action) const {
    if (m_state->requested) {
        action();
        return {};
    }
    return QObject::connect(m_state.get(), &detail::CancelState::cancelRequested, context,
                            std::move(action));
}
