/*
 * Gives each failure kind a fixed phrase; the literals outlive the exception, and nothing is
 * allocated that could throw here.
 */
#include "ConnectionIssue.h"

const char* ConnectionIssue::what() const noexcept {
    switch (m_kind) {
    case unauthorized:
        return "provider rejected the key";
    case forbidden:
        return "key lacks the required permission";
    case modelUnavailable:
        return "model is not available";
    case rateLimit:
        return "quota, billing or rate limit";
    case network:
        return "provider could not be reached";
    case service:
        return "provider failure";
    case malformed:
        return "provider answer was not usable";
    case tooLarge:
        return "recording is too large";
    }
    // No default label above, so a compiler can warn about a kind without a case.
    return "provider failure";
}
