#include "platform/linux/insertion/TextInsertion.h"

#include "platform/linux/insertion/Accessibility.h"
#include "platform/linux/insertion/ActiveWindow.h"
#include "platform/linux/insertion/Clipboard.h"
#include "platform/linux/insertion/EditableText.h"
#include "platform/linux/insertion/FocusWatch.h"
#include "platform/linux/insertion/GmailWalk.h"
#include "platform/linux/insertion/PasteKeys.h"
#include "platform/linux/insertion/WindowSystem.h"
#include "platform/linux/insertion/WindowTree.h"

#include <QCoreApplication>

#include <chrono>
#include <thread>

using namespace Insertion;

struct TextInsertion::Captured {
    std::shared_ptr<WindowSystem> system;
    ActiveWindow window;
    bool ownWindow = false;
    // The application's accessible root and the window's top-level element in it.
    Accessible application;
    Accessible frame;
    // The focused element. Absent when the bus is off, the application has no tree, or the held
    // shortcut's keyboard grab hides it; then the first element of the application to gain the
    // focus afterwards is the one (the toolkit gives it back when the grab ends).
    Accessible field;
    std::unique_ptr<FocusSubscription> awaitingField;
    QString toolkit;
    // The bus is on and no application on it shows the window (xterm, many games and
    // terminals): it gets the paste while its window is still active.
    bool treeless = false;

    // The focused element in the captured window.
    Accessible focused() const;
    // The same, given a moment to come back when a keyboard grab has just ended.
    Accessible focusReturned() const;
};

namespace {

// How long delivery waits for the focus to come back once the shortcut's grab has ended.
constexpr std::chrono::milliseconds focusReturnWait{1000};
constexpr std::chrono::milliseconds focusPollInterval{10};

bool isXterm(const ActiveWindow& window) {
    // KWin reports the X11 class in lower case.
    return window.wmClass.compare(QLatin1String("XTerm"), Qt::CaseInsensitive) == 0 ||
           window.wmClass.compare(QLatin1String("UXTerm"), Qt::CaseInsensitive) == 0;
}

// Terminals do not report themselves editable; any other field that is not (read-only by now)
// would swallow the keys and leave nothing.
bool acceptsPaste(AtspiAccessible* field) {
    return roleOf(field) == ATSPI_ROLE_TERMINAL || isEditable(field);
}

Outcome copyOnly(WindowSystem& system, const QString& text) {
    return system.putOnClipboard(text, false) ? Outcome::copied : Outcome::failed;
}

} // namespace

Accessible TextInsertion::Captured::focused() const {
    return frame ? focusedInWindow(frame.get()) : focusedElement(application.get());
}

Accessible TextInsertion::Captured::focusReturned() const {
    const auto deadline = std::chrono::steady_clock::now() + focusReturnWait;
    for (;;) {
        if (Accessible element = focused())
            return element;
        if (std::chrono::steady_clock::now() >= deadline)
            return nullptr;
        std::this_thread::sleep_for(focusPollInterval);
    }
}

bool TextInsertion::followFocus() {
    return FocusSubscription::watch();
}

std::unique_ptr<InsertionTarget> TextInsertion::capture() {
    return capture(x11WindowSystem());
}

std::unique_ptr<InsertionTarget> TextInsertion::capture(std::shared_ptr<WindowSystem> system) {
    auto captured = std::make_unique<Captured>();
    captured->system = std::move(system);
    captured->window = captured->system->activeWindow();
    const qint64 ownProcess = QCoreApplication::applicationPid();
    captured->ownWindow = captured->window.pid == ownProcess;
    if (captured->window.window && !captured->ownWindow && accessibilityEnabled() &&
        connectAccessibility()) {
        auto tree = windowTree(captured->window, ownProcess);
        captured->treeless = !tree;
        if (tree) {
            captured->application = std::move(tree->application);
            captured->frame = std::move(tree->frame);
            captured->toolkit = toolkitOf(captured->application.get());
            captured->field = captured->focused();
        }
        if (tree && !captured->field) {
            Captured* target = captured.get();
            captured->awaitingField =
                std::make_unique<FocusSubscription>([target](AtspiAccessible* gained) {
                    if (!target->field && sameApplication(gained, target->application.get()))
                        target->field = share(gained);
                });
        }
    }
    return std::unique_ptr<InsertionTarget>(new TextInsertion(std::move(captured)));
}

TextInsertion::TextInsertion(std::unique_ptr<Captured> captured)
    : m_captured(std::move(captured)) {}

TextInsertion::~TextInsertion() = default;

bool TextInsertion::isGmail() const {
    const auto& id = m_captured->window.applicationId;
    if (!id || !isGmailBrowser(*id))
        return false;
    if (m_captured->field)
        return showsGmail(m_captured->field.get());
    return m_captured->frame && windowShowsGmail(m_captured->frame.get());
}

std::optional<QString> TextInsertion::bundleIdentifier() const {
    return m_captured->window.applicationId;
}

Outcome TextInsertion::deliver(const QString& text) {
    Captured& target = *m_captured;
    WindowSystem& system = *target.system;
    if (!target.window.window || target.ownWindow)
        return copyOnly(system, text);
    if (target.application) {
        if (!system.stillActive(target.window))
            return copyOnly(system, text);
        const Accessible focused = target.focusReturned();
        target.awaitingField.reset();
        // No gain was heard: the grab ended while the event was still on its way.
        if (!target.field)
            target.field = share(focused.get());
        if (!focused || !sameElement(focused.get(), target.field.get()))
            return copyOnly(system, text);
        // A password field never receives dictated text, by insertion or by paste.
        if (roleOf(target.field.get()) == ATSPI_ROLE_PASSWORD_TEXT)
            return copyOnly(system, text);
        switch (insertAtCaret(target.field.get(), target.toolkit, text)) {
        case Insert::inserted:
            return Outcome::inserted;
        case Insert::refused:
            return copyOnly(system, text);
        case Insert::unsupported:
            break;
        }
        if (!acceptsPaste(target.field.get()))
            return copyOnly(system, text);
        return paste(text, true);
    }
    if (target.treeless)
        return paste(text, false);
    return copyOnly(system, text);
}

// Puts the text on the clipboard and sends the paste keys, provided the window (and, with a
// tree, the field) is still the one captured once the user has let go of the modifiers.
Outcome TextInsertion::paste(const QString& text, bool viaAccessibility) {
    const Captured& target = *m_captured;
    WindowSystem& system = *target.system;
    PasteChord chord = PasteChord::ctrlV;
    if (isXterm(target.window))
        chord = PasteChord::shiftInsert;
    else if (viaAccessibility && roleOf(target.field.get()) == ATSPI_ROLE_TERMINAL)
        chord = PasteChord::ctrlShiftV;
    if (!system.canSend(chord))
        return copyOnly(system, text);
    if (!system.putOnClipboard(text, chord == PasteChord::shiftInsert))
        return Outcome::failed;

    if (!system.waitForModifiersReleased())
        return Outcome::copied;
    if (!system.stillActive(target.window))
        return Outcome::copied;
    if (viaAccessibility && !sameElement(target.focused().get(), target.field.get()))
        return Outcome::copied;
    return system.send(chord) ? Outcome::pasted : Outcome::copied;
}
