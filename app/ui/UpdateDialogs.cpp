/*
 * Shows the stages of a software update, one window at a time. Each new window goes through
 * show(), which closes the one before it and keeps the new one in m_current; the windows have no
 * parent and delete themselves on closing. Decisions travel back through the callbacks given to
 * offer(), downloading() and replaced(). The calls return without waiting for the user, and texts
 * are picked in the language in force when a window is built.
 */
#include "ui/UpdateDialogs.h"

#include "Localized.h"

#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTextDocumentFragment>

// A window still open has no parent to delete it, so it goes here; deleting a null pointer does
// nothing.
UpdateDialogs::~UpdateDialogs() {
    delete m_current;
}

// The language is asked for on each call, so a change shows from the next window on. Without a
// language callback, localized() gets an empty language.
QString UpdateDialogs::text(const char* english, const char* czech) const {
    return localized(m_language ? m_language() : QString(), english, czech);
}

void UpdateDialogs::show(QDialog* dialog, bool activate) {
    // Closed, not deleted: the old window may be the one whose button led here.
    if (m_current)
        m_current->close();
    m_current = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(text("Software Update", "Aktualizace softwaru"));
    dialog->setObjectName(QStringLiteral("updateDialog"));
    // Unasked, it must not take the keys from the application the person is typing in.
    dialog->setAttribute(Qt::WA_ShowWithoutActivating, !activate);
    // The attributes must be set by now, as WA_ShowWithoutActivating takes effect when the window
    // is shown.
    dialog->show();
    if (!activate)
        return;
    dialog->raise();
    dialog->activateWindow();
}

void UpdateDialogs::inform(const QString& heading, const QString& body, bool warning) {
    auto* box = new QMessageBox(warning ? QMessageBox::Warning : QMessageBox::Information,
                                QString(), heading, QMessageBox::Ok);
    box->setInformativeText(body);
    show(box);
}

void UpdateDialogs::checking() {
    // A minimum and maximum of 0 turn the bar into a busy indicator, and the null cancel text
    // leaves out the Cancel button.
    auto* progress =
        new QProgressDialog(text("Checking for updates…", "Hledání aktualizací…"), QString(), 0, 0);
    progress->setMinimumDuration(0);
    show(progress);
}

void UpdateDialogs::upToDate(const QString& current) {
    inform(text("You’re up to date.", "Máte nejnovější verzi."),
           text("Parlino %1 is the newest version available.",
                "Parlino %1 je nejnovější dostupná verze.")
               .arg(current));
}

void UpdateDialogs::offer(const AppcastItem& item, const QString& current, bool asked,
                          std::function<void(Answer)> answer) {
    auto* box = new QMessageBox(QMessageBox::Question, QString(),
                                text("A new version of Parlino is available.",
                                     "Je k dispozici nová verze aplikace Parlino."));
    // Both versions go in with one arg() call, so a percent sequence inside the first is not taken
    // for the placeholder of the second.
    box->setInformativeText(
        text("Parlino %1 is available; you have %2. Would you like to install it now?",
             "K dispozici je Parlino %1, vy máte %2. Chcete ji nainstalovat hned?")
            .arg(item.shownVersion(), current));
    // Notes arrive as HTML from the feed; shown as plain text, nothing in them is followed.
    const QString notes = QTextDocumentFragment::fromHtml(item.description).toPlainText().trimmed();
    if (!notes.isEmpty())
        box->setDetailedText(notes);
    QPushButton* install = box->addButton(text("Install", "Nainstalovat"), QMessageBox::AcceptRole);
    QPushButton* later = box->addButton(text("Later", "Později"), QMessageBox::RejectRole);
    QPushButton* skip =
        box->addButton(text("Skip This Version", "Tuto verzi přeskočit"), QMessageBox::ResetRole);
    install->setObjectName(QStringLiteral("install"));
    later->setObjectName(QStringLiteral("later"));
    skip->setObjectName(QStringLiteral("skip"));
    box->setDefaultButton(install);
    box->setEscapeButton(later);
    // Matched by button, not by role. Escape presses Later, so it answers Answer::later.
    QObject::connect(box, &QMessageBox::buttonClicked, box,
                     [answer = std::move(answer), install, skip](QAbstractButton* button) {
                         answer(button == install ? Answer::install
                                : button == skip  ? Answer::skip
                                                  : Answer::later);
                     });
    show(box, asked);
}

// Meant to be called again for each progress report: the first call opens the window, later ones
// only move its bar. The bar's range and the cancel callback are those of the call that opened the
// window.
void UpdateDialogs::downloading(qint64 received, qint64 total, std::function<void()> cancel) {
    // Kilobytes keep large files within the dialog's int range.
    const int done = int(received / 1024);
    // At least 1, since a maximum of 0 would make the bar a busy indicator. A total of 10,240,000
    // bytes gives 10,000, and 5,120,000 received puts the bar at 5,000; a total of 0 or -1 gives
    // 1.
    const int whole = int(std::max<qint64>(total / 1024, 1));
    // The window from checking() is a QProgressDialog too, so the object name has to tell the two
    // apart.
    if (auto* progress = qobject_cast<QProgressDialog*>(m_current.data());
        progress && progress->objectName() == QLatin1String("downloading")) {
        progress->setValue(std::min(done, whole));
        return;
    }
    auto* progress = new QProgressDialog(text("Downloading the update…", "Stahování aktualizace…"),
                                         text("Cancel", "Zrušit"), 0, whole);
    progress->setMinimumDuration(0);
    // By default the dialog resets and hides itself on reaching its maximum; here it stays up,
    // full, until it is closed or replaced.
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    show(progress);
    // Must follow show(), which names each window updateDialog. Named earlier, the window would
    // not be recognised above and every progress report would open a new one.
    progress->setObjectName(QStringLiteral("downloading"));
    progress->setValue(std::min(done, whole));
    // QProgressDialog also emits canceled when it is closed, so show() replacing this window
    // reaches the callback too; it must cope with a call after the download has ended.
    QObject::connect(progress, &QProgressDialog::canceled, progress, std::move(cancel));
}

void UpdateDialogs::replaced(const QString& version, std::function<void()> restart) {
    auto* box = new QMessageBox(
        QMessageBox::Information, QString(),
        text("Parlino %1 is installed.", "Parlino %1 je nainstalováno.").arg(version));
    box->setInformativeText(
        text("Restart Parlino now to use it.", "Pro použití nové verze Parlino restartujte."));
    QPushButton* now = box->addButton(text("Restart", "Restartovat"), QMessageBox::AcceptRole);
    box->addButton(text("Later", "Později"), QMessageBox::RejectRole);
    box->setDefaultButton(now);
    // Only Restart calls back; Later just closes the box.
    QObject::connect(box, &QMessageBox::buttonClicked, box,
                     [restart = std::move(restart), now](QAbstractButton* button) {
                         if (button == now)
                             restart();
                     });
    show(box);
}

void UpdateDialogs::handedOver(const QString& version) {
    inform(text("Parlino %1 is ready to install.", "Parlino %1 je připraveno k instalaci.")
               .arg(version),
           text("Finish the installation in the window that has opened.",
                "Dokončete instalaci v okně, které se otevřelo."));
}

void UpdateDialogs::failed(UpdateFailure failure, const QString& detail) {
    QString body = failureText(failure);
    // Only these two failures show the detail, as a paragraph of its own below the general text.
    // For the others it is dropped and the fixed sentence stands alone.
    if (failure == UpdateFailure::network || failure == UpdateFailure::cannotSave) {
        if (!detail.isEmpty())
            body += QStringLiteral("\n\n") + detail;
    }
    inform(text("The update did not succeed.", "Aktualizace se nezdařila."), body, true);
}

QString UpdateDialogs::failureText(UpdateFailure failure) const {
    // There is no default case, so compilers can warn when a new failure has no text. Cancelled
    // breaks out to the final return, which also serves a value outside the enumeration.
    switch (failure) {
    case UpdateFailure::network:
        return text("The update server could not be reached. Check your connection and try again.",
                    "Server s aktualizacemi není dostupný. Zkontrolujte připojení a zkuste to "
                    "znovu.");
    case UpdateFailure::insecure:
        return text(
            "The update was refused because it is not offered over a secure connection.",
            "Aktualizace byla odmítnuta, protože není nabízena přes zabezpečené připojení.");
    case UpdateFailure::foreignRedirect:
        return text("The update was refused because the server sent it to another address.",
                    "Aktualizace byla odmítnuta, protože ji server přesměroval na jinou adresu.");
    case UpdateFailure::malformedFeed:
        return text("The information about updates could not be read.",
                    "Informace o aktualizacích nelze přečíst.");
    case UpdateFailure::noDownload:
        return text("This version offers no download for this installation of Parlino.",
                    "Tato verze nenabízí soubor ke stažení pro tuto instalaci aplikace Parlino.");
    case UpdateFailure::wrongLength:
        return text("The download was refused because its size is not the announced one. It "
                    "has been deleted.",
                    "Stažený soubor byl odmítnut, protože nemá ohlášenou velikost. Byl smazán.");
    case UpdateFailure::badSignature:
        return text("The download was refused because its signature is not valid. It has been "
                    "deleted.",
                    "Stažený soubor byl odmítnut, protože jeho podpis není platný. Byl smazán.");
    case UpdateFailure::cannotSave:
        return text("The update could not be saved.", "Aktualizaci nelze uložit.");
    case UpdateFailure::cannotOpen:
        return text("No program on this computer could open the update.",
                    "Žádný program v tomto počítači nedokázal aktualizaci otevřít.");
    case UpdateFailure::cancelled:
        break;
    }
    return text("The update was cancelled.", "Aktualizace byla zrušena.");
}
