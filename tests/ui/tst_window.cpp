// The main window frame and the tray menu, driven against a controller wired to doubles.
#include "Harness.h"
#include "ui/MainView.h"
#include "ui/PageList.h"
#include "ui/TrayMenu.h"
#include "ui/overlay/OverlayPanel.h"
#include "ui/overlay/StudioOverlay.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {
// Lists the menu's own level only: a submenu appears as its title, without its entries. Hidden
// actions are skipped, as a user would not see them.
QStringList visibleTitles(QMenu* menu) {
    QStringList titles;
    for (QAction* action : menu->actions())
        if (!action->isSeparator() && action->isVisible())
            titles << action->text();
    return titles;
}
} // namespace

// In these tests "h." reaches the harness with its doubles and "h->" the studio it made. The
// harness is declared before the view or tray, so it outlives what refers to its studio.
class WindowTest : public QObject {
    Q_OBJECT

private slots:
    // Czech is shown for "cs". The empty and the unsupported language both fall back to English.
    void titlesFollowLanguage_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("overview");
        QTest::addColumn<QString>("group");
        QTest::newRow("Czech") << "cs"
                               << "Přehled"
                               << "Předvolby";
        QTest::newRow("English") << "en"
                                 << "Overview"
                                 << "Preferences";
        QTest::newRow("empty") << ""
                               << "Overview"
                               << "Preferences";
        QTest::newRow("other") << "de"
                               << "Overview"
                               << "Preferences";
    }
    void titlesFollowLanguage() {
        QFETCH(QString, language);
        QFETCH(QString, overview);
        QFETCH(QString, group);
        Harness h;
        h.make();
        MainView view(*h.studio);
        // Changed after the window was made, so the title and the sidebar have to update in place.
        h.change([&](Preferences& p) { p.language = language; });
        QCOMPARE(view.findChild<QLabel*>("pageTitle")->text(), overview);
        auto* pages = view.findChild<QListWidget*>("pages");
        QCOMPARE(pages->item(1)->text(), overview);
        // Rows 0 and 5 are the headings, which puts the nine pages in rows 1 to 4 and 6 to 10.
        QCOMPARE(pages->item(5)->text(), group);
        QCOMPARE(pages->count(), 11); // two headings and nine pages
    }

    void sidebarSelectsPagesOnce() {
        Harness h;
        h.make();
        MainView view(*h.studio);
        QSignalSpy changes(h.studio.get(), &Studio::pageChanged);
        auto* pages = view.findChild<QListWidget*>("pages");
        pages->setCurrentRow(7); // Shortcuts
        QCOMPARE(h->page(), Page::shortcuts);
        QCOMPARE(changes.count(), 1);
        // The list's current row may be set to a heading by code, and the page must survive that.
        pages->setCurrentRow(0); // a heading selects nothing
        QCOMPARE(h->page(), Page::shortcuts);
        h->setPage(Page::history); // chosen elsewhere, e.g. from the tray
        QCOMPARE(pages->currentRow(), 3);
        QCOMPARE(view.findChild<QLabel*>("pageTitle")->text(), "History");
        h->setPage(Page::history);
        // Two signals, for shortcuts and for history. Neither the heading nor setting the same
        // page again adds one.
        QCOMPARE(changes.count(), 2);
    }

    void sidebarRowsShowTheirPageForEveryInput() {
        Harness h;
        h.make();
        MainView view(*h.studio);
        view.show();
        auto* pages = view.findChild<QListWidget*>("pages");

        // Assistive technology: the row's own action shows its page.
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(pages);
        QAccessibleInterface* history = nullptr;
        // Stops at the first child with this name. The English name is the one a screen reader
        // would announce.
        for (int i = 0; i < list->childCount() && !history; ++i)
            if (list->child(i)->text(QAccessible::Name) == "History")
                history = list->child(i);
        QVERIFY(history);
        QAccessibleActionInterface* actions = history->actionInterface();
        QVERIFY(actions && !actions->actionNames().isEmpty());
        for (const QString& action : actions->actionNames()) {
            // Starts from another page each time, so every action has to prove that it opens
            // History by itself.
            h->setPage(Page::dashboard);
            actions->doAction(action);
            QCOMPARE(h->page(), Page::history);
            QVERIFY(view.pageWidget(Page::history)->isVisible());
            // A toggling action would deselect the row here.
            actions->doAction(action); // acting again keeps the page
            QCOMPARE(h->page(), Page::history);
            QTRY_VERIFY(history->state().selected);
            QCOMPARE(pages->selectedItems().size(), 1);
        }

        // The keyboard: arrows move through the pages and skip the group heading.
        pages->setFocus();
        // Down from History in row 3 leads to Vocabulary in row 4. The next press passes the
        // heading in row 5 and lands on row 6, the models page, whose title is "AI providers".
        QTest::keyClick(pages, Qt::Key_Down);
        QCOMPARE(h->page(), Page::vocabulary);
        QTest::keyClick(pages, Qt::Key_Down);
        QCOMPARE(h->page(), Page::models);
        QCOMPARE(view.findChild<QLabel*>("pageTitle")->text(), "AI providers");
    }

    void everyPageIsMadeOnceAndShownAlone() {
        Harness h;
        h.make();
        MainView view(*h.studio);
        view.show();
        for (const PageEntry& entry : pageList()) {
            h->setPage(entry.page);
            QWidget* shown = view.pageWidget(entry.page);
            // An entry without a make function has no widget, and asking for it gives null.
            QCOMPARE(shown != nullptr, entry.make != nullptr);
            QCOMPARE(view.pageWidget(entry.page), shown); // made once
            // Pages visited earlier in the loop still exist, so each of them must be hidden while
            // this one is shown.
            for (const PageEntry& other : pageList())
                if (other.page != entry.page && view.pageWidget(other.page))
                    QVERIFY(!view.pageWidget(other.page)->isVisible());
            if (shown)
                QVERIFY(shown->isVisible());
        }
    }

    void statusLineShowsAndDismissesTheMessage() {
        Harness h;
        h.make();
        MainView view(*h.studio);
        view.show();
        auto* status = view.findChild<QLabel*>("statusText");
        // Starts from an empty message, whatever the studio reported while it was being made.
        h->setMessage(QString());
        QVERIFY(!status->isVisible());
        h->setMessage("Text inserted.");
        QVERIFY(status->isVisible());
        QCOMPARE(status->text(), "Text inserted.");
        auto* dismiss = view.findChild<QToolButton*>("dismissMessage");
        QCOMPARE(dismiss->accessibleName(), "Dismiss");
        dismiss->click();
        // The button clears the message in the studio, not just the label, so it does not come
        // back with the next update.
        QCOMPARE(h->message(), QString());
        QVERIFY(!status->isVisible());
    }

    // While stored data cannot be read nothing is saved; the window says so on a line of its
    // own that outlasts every message, and stops when erasing has made storage usable again.
    void storageWarningOutlastsMessages_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("warning");
        QTest::newRow("en") << "en"
                            << "Your data could not be read. Changes are not saved until this is "
                               "fixed.";
        QTest::newRow("cs") << "cs"
                            << "Vaše data se nepodařilo načíst. Dokud se to nevyřeší, změny se "
                               "neukládají.";
    }
    void storageWarningOutlastsMessages() {
        QFETCH(QString, language);
        Harness h;
        // Written before make(), which loads the stored data. Text that is not JSON locks storage.
        h.writeDataFile("history.json", "not json");
        h.make();
        h.change([&](Preferences& p) { p.language = language; });
        QVERIFY(h->storageLocked());
        MainView view(*h.studio);
        view.show();
        auto* warning = view.findChild<QLabel*>("storageWarning");
        QVERIFY(warning);
        QVERIFY(warning->isVisible());
        // QTEST compares with the "warning" column of the current data row.
        QTEST(warning->text(), "warning");

        // Start-up reports the key, a dictation its result, the user dismisses a message.
        h->startServices();
        h.connect();
        QTRY_VERIFY(h->connected());
        h.record();
        h->finish();
        QCOMPARE(h->phase(), Phase::idle);
        // Dismissing empties the status line only. The warning has its own label and must stay.
        view.findChild<QToolButton*>("dismissMessage")->click();
        QVERIFY(!view.findChild<QLabel*>("statusText")->isVisible());
        QVERIFY(warning->isVisible());
        QTEST(warning->text(), "warning");

        // Erasing removes the unreadable data and with it the lock, so the warning disappears
        // without the window being made again.
        h->erase();
        QVERIFY(!warning->isVisible());
    }

    void appearanceAndSize() {
        Harness h;
        h.make();
        MainView view(*h.studio);
        QCOMPARE(view.minimumSize(), QSize(790, 555));
        // Taken before any explicit choice, for the comparison at the end.
        const QColor desktop = QApplication::palette().color(QPalette::Window);
        h.change([](Preferences& p) { p.appearance = "dark"; });
        // Lightness runs from 0 to 255. The limits of 100 and 150 leave a gap, so a medium grey
        // passes as neither dark nor light.
        QVERIFY(QApplication::palette().color(QPalette::Window).lightness() < 100);
        h.change([](Preferences& p) { p.appearance = "light"; });
        QVERIFY(QApplication::palette().color(QPalette::Window).lightness() > 150);
        // An unknown name must bring back the desktop's colours, not keep the light ones set just
        // before.
        h.change([](Preferences& p) { p.appearance = "unknown"; });
        QCOMPARE(QApplication::palette().color(QPalette::Window), desktop);
    }

    void guideOpensUntilOnboarded() {
        Harness h;
        h.make();
        MainView view(*h.studio);
        QSignalSpy guide(&view, &MainView::guideRequested);
        view.show();
        // The request follows through the event loop after show(), hence the waiting comparison.
        QTRY_COMPARE(guide.count(), 1); // once the window is on screen
        view.hide();
        h.change([](Preferences& p) { p.onboarded = true; });
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // A request that came late would arrive here and raise the count to 2.
        QApplication::processEvents();
        QCOMPARE(guide.count(), 1);
    }

    void trayMenuFollowsTheDictation() {
        Harness h;
        h.make();
        TrayMenu tray(*h.studio);
        QMenu* menu = tray.menu();
        // Emitted by hand, as happens when the menu is about to open. Tests do this before reading
        // the items so that they see what a user would.
        emit menu->aboutToShow();
        QAction* dictate = menu->findChild<QAction*>("dictate");
        QCOMPARE(dictate->text(), "Start dictation");
        QVERIFY(!dictate->isEnabled()); // no verified key yet
        // The whole list in order, so an item that should be hidden while idle, such as the one
        // for cancelling, would fail this.
        QCOMPARE(visibleTitles(menu),
                 QStringList({"Start dictation", "Open Parlino", "Writing style",
                              "Check API connection", "History", "Settings", "Quit Parlino"}));

        h.connect();
        QTRY_VERIFY(h->connected());
        h.record();
        QCOMPARE(h->phase(), Phase::recording);
        emit menu->aboutToShow();
        dictate = menu->findChild<QAction*>("dictate");
        QCOMPARE(dictate->text(), "Finish dictation");
        QVERIFY(dictate->isEnabled());
        QVERIFY(menu->findChild<QAction*>("cancel"));

        // The recording is still running, so the item must say "finish" in Czech and not "start".
        h.change([](Preferences& p) { p.language = "cs"; });
        emit menu->aboutToShow();
        QCOMPARE(menu->findChild<QAction*>("dictate")->text(), "Dokončit diktování");
        QCOMPARE(visibleTitles(menu).last(), "Ukončit Parlino");
    }

    // The menu's first item starts or finishes a recording; while the recording is processed
    // it has nothing to do.
    void trayDictateFollowsThePhase_data() {
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("idle") << Phase::idle << true;
        QTest::newRow("recording") << Phase::recording << true;
        QTest::newRow("transcribing") << Phase::transcribing << false;
        QTest::newRow("editing") << Phase::editing << false;
        QTest::newRow("reprocessing") << Phase::reprocessing << false;
    }
    void trayDictateFollowsThePhase() {
        QFETCH(Phase, phase);
        Harness h;
        h.make();
        h.connect();
        h.record();
        // This first dictation runs to its end and leaves the entry that the reprocessing row
        // needs.
        h->finish(); // an entry to re-edit
        TrayMenu tray(*h.studio);
        ScriptedProvider& openai = h.provider(AIProvider::openai);
        // Held requests stay unanswered, which freezes the studio in the phase under test. It is
        // set only now because the dictation above needed its answers.
        openai.hold = true;
        if (phase == Phase::reprocessing) {
            h->reprocess(h->entries().first());
        } else if (phase != Phase::idle) {
            h.record();
            if (phase != Phase::recording)
                h->finish();
            // Lets the transcription through, and the editing request that follows is held again.
            // For the editing row the phases are recording, transcribing, then editing, where it
            // stops.
            if (phase == Phase::editing)
                openai.release();
        }
        QCOMPARE(h->phase(), phase);
        emit tray.menu()->aboutToShow();
        QTEST(tray.menu()->findChild<QAction*>("dictate")->isEnabled(), "enabled");
        // Ends the held request or the running recording before the studio is destroyed.
        h->cancel();
    }

    // The menu follows every settings change, a keystroke in the custom instructions among
    // them: nothing may pile up, and an item changes only when what it shows does.
    void trayMenuIsUpdatedInPlace() {
        Harness h;
        h.make();
        TrayMenu tray(*h.studio);
        QMenu* menu = tray.menu();
        emit menu->aboutToShow();
        // Counts everything below the menu, so an item or submenu added on each update would show
        // up.
        const int menus = int(menu->findChildren<QMenu*>().size());
        const int actions = int(menu->findChildren<QAction*>().size());
        const QStringList titles = visibleTitles(menu);
        QList<QAction*> all = menu->findChildren<QAction*>();
        // Also takes in actions that a submenu shows without owning. An action listed twice counts
        // its changes twice, which does not matter to checks for zero and for more than zero.
        for (QMenu* submenu : menu->findChildren<QMenu*>())
            all += submenu->actions();
        int changes = 0;
        for (QAction* action : all)
            QObject::connect(action, &QAction::changed, &tray, [&changes] { ++changes; });

        for (int i = 0; i < 50; ++i) {
            // The text grows from 1 to 50 characters, so every round is a real change of settings,
            // though of one the menu does not show.
            h.change([i](Preferences& p) { p.custom = QString(i + 1, 'x'); });
            // Runs updates that were put off to the event loop, so their effect is counted in this
            // round.
            QCoreApplication::processEvents();
            emit menu->aboutToShow();
        }
        QCOMPARE(changes, 0);
        QCOMPARE(menu->findChildren<QMenu*>().size(), menus);
        QCOMPARE(menu->findChildren<QAction*>().size(), actions);
        QCOMPARE(visibleTitles(menu), titles);

        h.change([](Preferences& p) { p.language = "cs"; });
        QCoreApplication::processEvents();
        emit menu->aboutToShow();
        // The other half of the rule: texts that really differ are changed, on the same objects,
        // as the unchanged counts below show.
        QVERIFY(changes > 0);
        QCOMPARE(visibleTitles(menu).first(), "Spustit diktování");
        QCOMPARE(menu->findChildren<QMenu*>().size(), menus);
        QCOMPARE(menu->findChildren<QAction*>().size(), actions);
    }

    // The tray is what a user sees with the window closed: its tooltip carries the warning that
    // nothing is saved as long as storage is locked, whatever the messages say.
    void trayToolTipWarnsWhileStorageIsLocked() {
        Harness h;
        // JSON cut off after the key. Broken settings lock storage just as a broken history does.
        h.writeDataFile("settings.json", "{\"language\":");
        h.make();
        QVERIFY(h->storageLocked());
        TrayMenu tray(*h.studio);
        const QString warning = QStringLiteral(
            "Your data could not be read. Changes are not saved until this is fixed.");
        QCOMPARE(tray.toolTip(), "Parlino\n" + warning);
        h->startServices();
        // An ordinary message must not replace the warning in the tooltip.
        h->setMessage("Text inserted.");
        QCOMPARE(tray.toolTip(), "Parlino\n" + warning);
        h.change([](Preferences& p) { p.language = "cs"; });
        QCOMPARE(tray.toolTip(), QStringLiteral("Parlino\nVaše data se nepodařilo načíst. Dokud "
                                                "se to nevyřeší, změny se neukládají."));
        h->erase();
        // With storage usable again, only the name is left.
        QCOMPARE(tray.toolTip(), "Parlino");
    }

    void trayStyleChoiceIsSaved() {
        Harness h;
        h.make();
        TrayMenu tray(*h.studio);
        emit tray.menu()->aboutToShow();
        QMenu* styles = nullptr;
        // Finds the style submenu by its being a submenu. This relies on the tray menu having no
        // other one, as the last one found is used.
        for (QAction* action : tray.menu()->actions())
            if (action->menu())
                styles = action->menu();
        QVERIFY(styles);
        QCOMPARE(styles->actions().size(), 7);
        QVERIFY(styles->actions().at(1)->isChecked()); // standard
        styles->actions().at(4)->trigger();            // email
        QCOMPARE(h->prefs().style, Style::email);
        // Read straight after the click, without waiting: the choice is written to disk at once.
        QVERIFY(h.readDataFile("settings.json").contains("\"style\":\"email\""));
    }

    void overlayDrawsTheControllerState() {
        Harness h;
        h.make();
        h.connect();
        QTRY_VERIFY(h->connected());
        auto panel = makeStudioOverlay(*h.studio);
        // The factory returns a more general type, and the cast gives access to the hud whose
        // state is compared.
        auto* overlay = dynamic_cast<OverlayPanel*>(panel.get());
        QVERIFY(overlay);
        h.record();
        // No events are processed in between, so the overlay must take over each change of phase
        // directly.
        QCOMPARE(overlay->hud()->state().mode, HudView::Mode::recording);
        QCOMPARE(overlay->hud()->state().text, h->phaseName());
        auto* close = overlay->hud()->findChild<QToolButton*>("hudClose");
        QCOMPARE(close->accessibleName(), "Dismiss or cancel");
        // The overlay is already in use, so the button's accessible name has to be translated in
        // place.
        h.change([](Preferences& p) { p.language = "cs"; });
        QCOMPARE(close->accessibleName(), "Zavřít nebo zrušit");
        // The click goes from the hud's button to the studio, which drops the recording, and the
        // new phase comes back to the overlay as its idle mode.
        close->click();
        QCOMPARE(h->phase(), Phase::idle); // the button cancels the recording
        QCOMPARE(overlay->hud()->state().mode, HudView::Mode::idle);
    }
};

// Provides main() with a QApplication, which widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(WindowTest)
#include "tst_window.moc"
