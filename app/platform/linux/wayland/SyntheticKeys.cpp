/*
 * Counts the live spans and stamps each one's end, so overlapping spans stay in progress until the
 * last is over.
 */
#include "platform/linux/wayland/SyntheticKeys.h"

namespace SyntheticKeys {
namespace {

int open = 0;
std::chrono::steady_clock::time_point lastEnd;

} // namespace

Span::Span() {
    ++open;
}

Span::~Span() {
    --open;
    lastEnd = std::chrono::steady_clock::now();
}

bool inProgress() {
    return open > 0 || std::chrono::steady_clock::now() - lastEnd < echoWait;
}

} // namespace SyntheticKeys
