#include "platform/linux/insertion/TextInsertion.h"

#include "platform/linux/insertion/Accessibility.h"
#include "platform/linux/insertion/ActiveWindow.h"
#include "platform/linux/insertion/Clipboard.h"
#include "platform/linux/insertion/EditableText.h"
#include "platform/linux/insertion/FocusHistory.h"
#include "platform/linux/insertion/GmailWalk.h"
#include "platform/linux/insertion/PasteKeys.h"

#include <QCoreApplication>

#include "platform/linux/x11/XSupport.h"

using namespace Insertion;

struct TextInsertion::Captured {
    ActiveWindow window;
    bool ownWindow = false;
    // The application's accessible root and its focused element; the field is absent when the
    // bus is off, the application has no tree, or nothing in it has the focus.
    Accessible application;
    Accessible field;
    QString toolkit;
    // The bus is on and the process registered no tree at all (xterm, many games and
    // terminals): it gets the paste while its window is still active.
    bool treeless = false;
};

namespace {

bool isXterm(const ActiveWindow& window) {
    return window.wmClass == "XTerm" || window.wmClass == "UXTerm";
}

bool acceptsPaste(AtspiAccessible* field) {
    switch (roleOf(field)) {
    case ATSPI_ROLE_TEXT:
    case ATSPI_ROLE_ENTRY:
    case ATSPI_ROLE_COMBO_BOX:
    case ATSPI_ROLE_TERMINAL:
        return true;
    default:
        return hasState(field, ATSPI_STATE_EDITABLE);
    }
}

// The focused element of the window's application. While a keyboard grab is active (the
// dictation shortcut is held) GTK applications report none; the element they last focused in
// that window stands in.
Accessible focusIn(AtspiAccessible* application, const ActiveWindow& window) {
    if (Accessible focused = focusedElement(application))
        return focused;
    return lastFocused(window.window, window.pid);
}

Outcome copyOnly(const QString& text) {
    return putOnClipboard(text, false) ? Outcome::copied : Outcome::failed;
}

} // namespace

bool TextInsertion::followFocus() {
    return Insertion::followFocus();
}

std::unique_ptr<InsertionTarget> TextInsertion::capture() {
    auto captured = std::make_unique<Captured>();
    if (DisplayPtr display = openDisplay())
        captured->window = activeWindow(display.get());
    captured->ownWindow = captured->window.pid == QCoreApplication::applicationPid();
    if (captured->window.window && captured->window.pid > 0 && !captured->ownWindow &&
        accessibilityEnabled() && connectAccessibility()) {
        captured->application = applicationOfProcess(captured->window.pid);
        captured->treeless = !captured->application;
        if (captured->application) {
            captured->field = focusIn(captured->application.get(), captured->window);
            captured->toolkit = toolkitOf(captured->application.get());
        }
    }
    return std::unique_ptr<InsertionTarget>(new TextInsertion(std::move(captured)));
}

TextInsertion::TextInsertion(std::unique_ptr<Captured> captured)
    : m_captured(std::move(captured)) {}

TextInsertion::~TextInsertion() = default;

bool TextInsertion::isGmail() const {
    const auto& id = m_captured->window.applicationId;
    return id && isGmailBrowser(*id) && showsGmail(m_captured->field.get());
}

std::optional<QString> TextInsertion::bundleIdentifier() const {
    return m_captured->window.applicationId;
}

Outcome TextInsertion::deliver(const QString& text) {
    const Captured& target = *m_captured;
    if (!target.window.window || target.ownWindow)
        return copyOnly(text);
    if (target.field) {
        DisplayPtr display = openDisplay();
        if (!display || activeWindowId(display.get()) != target.window.window)
            return copyOnly(text);
        const Accessible focused = focusIn(target.application.get(), target.window);
        if (!sameElement(focused.get(), target.field.get()))
            return copyOnly(text);
        // A password field never receives dictated text, by insertion or by paste.
        if (roleOf(target.field.get()) == ATSPI_ROLE_PASSWORD_TEXT)
            return copyOnly(text);
        if (insertAtCaret(target.field.get(), target.toolkit, text))
            return Outcome::inserted;
        if (!acceptsPaste(target.field.get()))
            return copyOnly(text);
        return paste(text, true);
    }
    if (target.treeless)
        return paste(text, false);
    return copyOnly(text);
}

// Puts the text on the clipboard and sends the paste keys, provided the window (and, with a
// tree, the field) is still the one captured once the user has let go of the modifiers.
Outcome TextInsertion::paste(const QString& text, bool viaAccessibility) {
    const Captured& target = *m_captured;
    const DisplayPtr display = openDisplay();
    if (!display)
        return copyOnly(text);
    PasteChord chord = PasteChord::ctrlV;
    if (isXterm(target.window))
        chord = PasteChord::shiftInsert;
    else if (viaAccessibility && roleOf(target.field.get()) == ATSPI_ROLE_TERMINAL)
        chord = PasteChord::ctrlShiftV;
    if (!canSend(display.get(), chord))
        return copyOnly(text);
    if (!putOnClipboard(text, chord == PasteChord::shiftInsert))
        return Outcome::failed;

    if (!waitForModifiersReleased(display.get()))
        return Outcome::copied;
    if (activeWindowId(display.get()) != target.window.window)
        return Outcome::copied;
    if (viaAccessibility &&
        !sameElement(focusIn(target.application.get(), target.window).get(), target.field.get()))
        return Outcome::copied;
    return send(display.get(), chord) ? Outcome::pasted : Outcome::copied;
}
