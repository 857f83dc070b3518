/*
 * Sets the text through Qt's clipboard and reads it back, so that success means the clipboard
 * returned that very text.
 */
#include "platform/linux/insertion/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace Insertion {
namespace {

bool put(QClipboard* clipboard, const QString& text, QClipboard::Mode mode) {
    clipboard->setText(text, mode);
    return clipboard->text(mode) == text;
}

} // namespace

bool putOnClipboard(const QString& text, bool primaryToo) {
    // QGuiApplication::clipboard() needs a GUI application object; with a plain QCoreApplication,
    // or none, nothing is attempted.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard || !put(clipboard, text, QClipboard::Clipboard))
        return false;
    return !primaryToo ||
           (clipboard->supportsSelection() && put(clipboard, text, QClipboard::Selection));
}

} // namespace Insertion
