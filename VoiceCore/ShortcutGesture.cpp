/*
 * Runs the shortcut as a state machine kept in `state`: event() lets the current alternative judge
 * a press or release, stores the next state and returns the command for the owner to carry out.
 * Toggle mode goes from Idle to Locked, Stopping and back; the other modes begin in Holding. After
 * `arm` the owner's timer is expected to call expire(), unless a second press comes first.
 */
#include "ShortcutGesture.h"

#include <algorithm>

namespace {
template <class... Ts> struct Overloaded : Ts... { using Ts::operator()...; };
} // namespace

ShortcutGesture::Action ShortcutGesture::event(bool down, double time, ShortcutMode mode,
                                               double interval) {
    using A = Action;
    return std::visit(Overloaded{
                          [&](Idle) {
                              if (!down)
                                  return A::none;
                              state = mode == ShortcutMode::toggle ? State(Locked{})
                                                                   : State(Holding{time});
                              return A::start;
                          },
                          [&](Holding holding) {
                              if (down)
                                  return A::none; // auto-repeat keeps the first press time
                              // A hands-free release 0.15 s after the press arms the window; one
                              // at 0.2 s finishes, as the comparison is strict. An interval below
                              // tapLimit shortens the tap too.
                              if (mode == ShortcutMode::handsFree &&
                                  time - holding.since < std::min(interval, tapLimit)) {
                                  state = Waiting{time};
                                  return A::arm;
                              }
                              state = Idle{};
                              return A::finish;
                          },
                          [&](Waiting waiting) {
                              if (!down)
                                  return A::none;
                              // The timer may run late, so the time is compared here as well: with
                              // an interval of 0.3, a press after 0.25 s locks and one after 0.4 s
                              // starts afresh.
                              if (time - waiting.since <= interval) {
                                  state = Locked{};
                                  return A::lock;
                              }
                              state = Holding{time};
                              return A::start;
                          },
                          [&](Locked) {
                              if (!down)
                                  return A::none;
                              // The press already finishes the recording; Stopping absorbs its
                              // release and any auto-repeat, which from Idle would start a new
                              // one.
                              state = Stopping{};
                              return A::finish;
                          },
                          [&](Stopping) {
                              if (!down)
                                  state = Idle{};
                              return A::none;
                          },
                      },
                      state);
}

ShortcutGesture::Action ShortcutGesture::expire() {
    // A timer firing after the second press finds Locked here and leaves that recording alone.
    if (!std::holds_alternative<Waiting>(state))
        return Action::none;
    state = Idle{};
    return Action::discard;
}
