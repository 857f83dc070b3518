// The appearance, privacy and settings pages: the page switch of the window, the colour scheme,
// the history switch and erasing everything, the language, the tray and login switches, the
// documents, updates, the permission rows, and the microphone list on a real sound server.
#include "PageTest.h"

#include "ui/MainView.h"
#include "ui/pages/AppearanceView.h"
#include "ui/pages/PrivacyView.h"
#include "ui/pages/SettingsView.h"
#include "ui/views/Documents.h"
#include "ui/views/MicrophonePicker.h"
#include "ui/widgets/Appearance.h"
#include "ui/widgets/SectionBox.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMediaDevices>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

using PageTest::child;

namespace {

// The documents a test ships, opened into a list instead of the desktop.
struct ShippedDocuments {
    // Deletes itself with everything in it when the struct is destroyed, so a test that opens
    // documents keeps the struct alive until after the click.
    QTemporaryDir folder;
    // Shared with the opener that documents() hands out, which can outlive this struct: the pages'
    // default argument is a temporary that is gone right after the call.
    std::shared_ptr<QList<QUrl>> opened = std::make_shared<QList<QUrl>>();

    explicit ShippedDocuments(const QStringList& files = {}) {
        for (const QString& name : files) {
            QFile file(folder.filePath(name));
            // Each file holds the five bytes of "text\n". A failure ends the program, since
            // QVERIFY in a constructor would only return from it and let the test go on without
            // the file.
            if (!file.open(QIODevice::WriteOnly) || file.write("text\n") != 5)
                qFatal("cannot write %s", qPrintable(name));
        }
    }
    Documents documents() const {
        // The opener captures a copy of the pointer and not `this`, so it stays valid after the
        // struct is gone.
        auto list = opened;
        return Documents({folder.path()}, [list](const QUrl& url) {
            list->append(url);
            // Reports the document as opened; no desktop program is started.
            return true;
        });
    }
    // Built from the same folder path as the documents, so it can be compared directly with what
    // the opener recorded.
    QUrl url(const QString& name) const { return QUrl::fromLocalFile(folder.filePath(name)); }
};

// An update channel that counts the checks asked for. The studio's setup takes ownership of it, so
// the count lives in the test, which can read it without reaching the object.
class Channel : public UpdateManager {
public:
    explicit Channel(int* checks) : m_checks(checks) {}
    // Makes the Updates card offer its button in place of the note about a missing channel.
    bool configured() const override { return true; }
    void checkForUpdates() override { ++*m_checks; }

private:
    int* m_checks;
};

// The card titles, top to bottom.
QStringList headings(const QWidget* page) {
    // findChildren follows the object tree, not the position on screen, so the boxes are sorted by
    // their top edge. The edges are mapped to the page first, because boxes with different parents
    // have positions that cannot be compared. The page must be an ancestor of each box and already
    // laid out.
    QList<SectionBox*> boxes = page->findChildren<SectionBox*>();
    std::sort(boxes.begin(), boxes.end(), [page](SectionBox* a, SectionBox* b) {
        return a->mapTo(page, QPoint()).y() < b->mapTo(page, QPoint()).y();
    });
    QStringList texts;
    for (const SectionBox* box : boxes)
        texts << box->heading();
    return texts;
}

// Runs pactl against the current sound server and gives its trimmed output, waiting five seconds
// at most. For load-module that is the number of the new module, which unload-module takes later.
// If pactl cannot start or prints nothing, the result is empty, and the caller has to check for
// that.
QString pactl(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    process.waitForFinished(5000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QStringList items(const QComboBox* combo) {
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

} // namespace

// Each test calls start() for a studio with running services, then builds the page it needs
// through show(), settings() or privacy(), or puts a whole MainView on the stack. There is no
// init(), because tests adjust the setup in different ways before the studio exists. The harness
// and the frame belong to the class. A widget pointer taken from a page is good only until the
// next show() or start().
class SettingsPagesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Harness> h;
    std::unique_ptr<PageTest::Frame> frame;

    // May be called again within a test: the old page is dropped before the studio it refers to.
    // `adjust` sees the setup before the studio is made from it, so what it changes is in place
    // when the services start. The language comes last and is English; a test that wants another
    // one sets it afterwards.
    void start(const std::function<void(StudioSetup&)>& adjust = {}) {
        frame.reset();
        h = std::make_unique<Harness>();
        h->make(adjust);
        h->studio->startServices();
        PageTest::setLanguage(*h, "en");
    }
    template <typename Page> Page* show(Page* page) {
        // Replaces the previous frame together with its page, so one page at a time is on screen.
        frame = std::make_unique<PageTest::Frame>(page);
        return page;
    }
    // The default is evaluated on every call and gives a folder without documents; tests that
    // press a document button pass their own. The empty lambda stands for opening the guide.
    SettingsView* settings(const Documents& documents = ShippedDocuments().documents()) {
        return show(new SettingsView(*h->studio, documents, [] {}));
    }
    PrivacyView* privacy(const Documents& documents = ShippedDocuments().documents()) {
        return show(new PrivacyView(*h->studio, documents));
    }

private slots:
    void cleanup() {
        frame.reset();
        h.reset();
        // The palette belongs to the application and not to the harness, so a dark scheme would
        // carry over into the next test.
        Appearance::apply("system");
    }

    void pageSwitch() {
        start();
        // On the stack, so the window is destroyed when the test returns, before cleanup takes
        // away the studio it uses.
        MainView view(*h->studio);
        view.show();
        const std::pair<Page, const char*> pages[] = {
            {Page::models, "modelsView"},         {Page::shortcuts, "shortcutsView"},
            {Page::appearance, "appearanceView"}, {Page::privacy, "privacyView"},
            {Page::settings, "settingsView"},
        };
        for (const auto& [page, name] : pages) {
            h->studio->setPage(page);
            QWidget* shown = view.pageWidget(page);
            // The pointer is tested before its name is read, and the message says which page of
            // the table failed.
            QVERIFY2(shown && shown->objectName() == name, name);
            QVERIFY(shown->isVisible());
            // The title in the window must follow the page as well, not only the view beneath it.
            QCOMPARE(child<QLabel>(&view, "pageTitle")->text(), h->studio->title(page));
        }
    }

    void colorScheme() {
        start();
        MainView view(*h->studio);
        view.show();
        h->studio->setPage(Page::appearance);
        QWidget* page = view.pageWidget(Page::appearance);
        auto* dark = child<QAbstractButton>(page, "scheme-dark");
        // Nothing has been chosen yet, so this is the state of fresh preferences.
        QVERIFY(child<QAbstractButton>(page, "scheme-system")->isChecked());
        dark->click();
        QCOMPARE(h->studio->prefs().appearance, "dark");
        QVERIFY(dark->isChecked());
        // The window applies it at once: the whole application turns dark.
        QVERIFY(QApplication::palette().color(QPalette::Window).lightness() < 128);
        child<QAbstractButton>(page, "scheme-light")->click();
        QVERIFY(QApplication::palette().color(QPalette::Window).lightness() > 128);
        // Saved as soon as it is chosen, without the page or the window being closed.
        QVERIFY(h->readDataFile("settings.json").contains("\"appearance\":\"light\""));
    }

    void languageSwitchesEveryText() {
        start();
        auto* page = settings();
        QCOMPARE(headings(page), (QStringList{"General", "System permissions", "Updates"}));
        auto* picker = child<QComboBox>(page, "languagePicker");
        QCOMPARE(items(picker), (QStringList{"Čeština", "English"}));
        QCOMPARE(picker->currentText(), "English");
        // The items carry the language code as data, so the lookup does not depend on the names
        // shown.
        picker->setCurrentIndex(picker->findData("cs"));
        QCOMPARE(h->studio->prefs().language, "cs");
        // The same page object as before: it has to rewrite its texts in place. The checks below
        // take one widget of each kind, including an item inside a combo box.
        QCOMPARE(headings(page), (QStringList{"Obecné", "Systémová oprávnění", "Aktualizace"}));
        QCOMPARE(child<QCheckBox>(page, "launchAtLogin")->text(), "Spustit při přihlášení");
        QCOMPARE(child<QPushButton>(page, "openGuide")->text(), "Otevřít průvodce");
        QCOMPARE(child<QComboBox>(page, "microphonePicker")->itemText(0), "Výchozí systémový");
        // Each language keeps its own name.
        QCOMPARE(items(picker), (QStringList{"Čeština", "English"}));
        frame->screenshot("settings-cs");
    }

    void keepInTray() {
        start();
        // The preference has three states: unset, on and off. The box shows unset as on, and the
        // first click stores an explicit false.
        QVERIFY(!h->studio->prefs().keepInMenuBar.has_value());
        auto* box = child<QCheckBox>(settings(), "keepInTray");
        QVERIFY(box->isChecked()); // unset keeps the application running
        box->click();
        QCOMPARE(h->studio->prefs().keepInMenuBar, false);
        QVERIFY(h->readDataFile("settings.json").contains("\"keepInMenuBar\":false"));
    }

    void launchAtLogin_data() {
        QTest::addColumn<LoginItem::Status>("status");
        QTest::addColumn<bool>("shown");
        QTest::newRow("not registered") << LoginItem::Status::notRegistered << false;
        QTest::newRow("enabled") << LoginItem::Status::enabled << true;
        // Registered but not yet approved shows as on, because the user has already asked for it.
        QTest::newRow("waiting for approval") << LoginItem::Status::requiresApproval << true;
    }

    void launchAtLogin() {
        QFETCH(LoginItem::Status, status);
        QFETCH(bool, shown);
        // The status is set while the studio is still being set up, so the page shows what was
        // found at the start and not the result of a click.
        start([status](StudioSetup& setup) {
            static_cast<FakeLogin*>(setup.loginItem.get())->current = status;
        });
        QCOMPARE(child<QCheckBox>(settings(), "launchAtLogin")->isChecked(), shown);
    }

    void launchAtLoginChanges() {
        start();
        auto* box = child<QCheckBox>(settings(), "launchAtLogin");
        // Set before the click, so that registering succeeds but is left waiting for approval. The
        // box then stays checked although login() is still false: it shows the request, while
        // login() tells what is in force.
        h->login->needsApproval = true;
        box->click();
        QVERIFY(box->isChecked());
        QVERIFY(h->studio->loginNeedsApproval());
        QVERIFY(!h->studio->login());
        QCOMPARE(h->login->opened, 1);
    }

    void launchAtLoginFailure() {
        start();
        auto* box = child<QCheckBox>(settings(), "launchAtLogin");
        h->login->fail = true;
        box->click();
        // The click alone has already checked the box; the page has to take that back after the
        // failure.
        QVERIFY(!box->isChecked()); // nothing was registered
        QCOMPARE(h->studio->message(), "Could not change login settings. Check that your "
                                       "autostart folder is writable.");
    }

    void documents_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("shipped");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("opened"); // empty: nothing opens
        const QStringList all{"Privacy-en.txt", "Privacy-cs.txt", "Guide-en.txt", "Guide-cs.txt"};
        QTest::newRow("privacy, en") << "en" << all << "privacyPolicy"
                                     << "Privacy-en.txt";
        QTest::newRow("privacy, cs") << "cs" << all << "privacyPolicy"
                                     << "Privacy-cs.txt";
        QTest::newRow("guide, en") << "en" << all << "userGuide"
                                   << "Guide-en.txt";
        // The Czech policy is there, but the user reads English: a missing language opens nothing,
        // and no other language takes its place.
        QTest::newRow("privacy missing")
            << "en" << QStringList{"Guide-en.txt", "Privacy-cs.txt"} << "privacyPolicy"
            << "";
        QTest::newRow("guide missing") << "cs" << QStringList{"Guide-en.txt"} << "userGuide"
                                       << "";
    }

    void documents() {
        QFETCH(QString, language);
        QFETCH(QStringList, shipped);
        QFETCH(QString, button);
        QFETCH(QString, opened);
        start();
        // After start(), which sets English itself.
        PageTest::setLanguage(*h, language);
        // Lives to the end of the test, so the files are still there when the button looks for
        // them.
        const ShippedDocuments files(shipped);
        // The two pages have different types, so one branch is cast to give the conditional a
        // common one.
        QWidget* page = button == "userGuide" ? static_cast<QWidget*>(settings(files.documents()))
                                              : privacy(files.documents());
        child<QPushButton>(page, button)->click();
        const QList<QUrl> expected =
            opened.isEmpty() ? QList<QUrl>() : QList<QUrl>{files.url(opened)};
        // The whole list is compared, so a second document or a second opening of the same one
        // fails too.
        QCOMPARE(*files.opened, expected);
    }

    // A language from the settings file names a file, never a way out of the folder.
    void documentNamesStayInTheFolder() {
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath("documents"));
        // Lies beside the permitted folder. The name "x/../../Privacy-x" makes
        // documents/Privacy-x/../../Privacy-x.txt, which resolves to exactly this file, so an
        // empty result cannot come from the file being absent.
        QFile outside(root.filePath("Privacy-x.txt"));
        QVERIFY(outside.open(QIODevice::WriteOnly));
        const Documents documents({root.filePath("documents")}, [](const QUrl&) { return true; });
        QCOMPARE(documents.path("Privacy", "/../x"), QString());
        QCOMPARE(documents.path("Privacy", "x/../../Privacy-x"), QString());
    }

    void openGuide() {
        start();
        int opened = 0;
        auto* page = show(
            new SettingsView(*h->studio, ShippedDocuments().documents(), [&opened] { ++opened; }));
        child<QPushButton>(page, "openGuide")->click();
        QCOMPARE(opened, 1);
    }

    void updates() {
        start();
        auto* page = settings();
        QVERIFY(child<QLabel>(page, "noUpdateChannel")->isVisible());
        QCOMPARE(child<QLabel>(page, "noUpdateChannel")->text(),
                 "This local build has no signed update channel configured.");
        // findChild returns null for a missing widget, which is the wanted result: without a
        // channel the button does not exist at all, rather than being hidden.
        QVERIFY(!page->findChild<QPushButton*>("checkForUpdates"));

        int checks = 0;
        // A second studio with a channel. The page from above is gone after this call, so `page`
        // is assigned again before it is used.
        start(
            [&checks](StudioSetup& setup) { setup.updater = std::make_unique<Channel>(&checks); });
        page = settings();
        QVERIFY(!page->findChild<QLabel*>("noUpdateChannel"));
        child<QPushButton>(page, "checkForUpdates")->click();
        QCOMPARE(checks, 1);
    }

    void historySwitch() {
        start();
        auto* box = child<QCheckBox>(privacy(), "saveHistory");
        // History is kept unless the user turns it off.
        QVERIFY(box->isChecked());
        box->click();
        QCOMPARE(h->studio->prefs().history, false);
        QVERIFY(h->readDataFile("settings.json").contains("\"history\":false"));
    }

    void erase_data() {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("erase everything") << true;
        QTest::newRow("cancel") << false;
    }

    void erase() {
        QFETCH(bool, confirm);
        start();
        h->connect();
        // Leaves one of each kind of data behind: a key from connect(), an entry from the
        // recording and a term in the vocabulary. Both outcomes below are then checked against
        // something that was really there.
        h->record(1);
        h->studio->finish();
        // The entry appears only after the recording has been processed, hence the wait.
        QTRY_COMPARE(h->studio->entries().size(), 1);
        h->change([](Preferences& prefs) { prefs.terms = {Term{"Parlino", {}}}; });
        auto* page = privacy();
        child<QPushButton>(page, "eraseAll")->click();
        // The click has returned with the question still open, so the box does not block, and the
        // test can press its buttons from the same function.
        QMessageBox* box = page->eraseConfirmation();
        QVERIFY(box && box->isVisible());
        QCOMPARE(box->text(), "Permanently erase history, vocabulary, preferences and API key?");
        frame->screenshot("privacy-erase");
        child<QPushButton>(box, confirm ? "eraseEverything" : "eraseCancel")->click();
        // The box goes away through the event loop, not within the click.
        QTRY_VERIFY(!page->eraseConfirmation());
        if (confirm) {
            QVERIFY(h->studio->entries().isEmpty());
            QVERIFY(h->studio->credentials().isEmpty());
            // The file itself has to be gone; one rewritten with default values would not do.
            QVERIFY(!QFile::exists(h->dataFile("settings.json")));
            QCOMPARE(h->studio->message(), "Local data erased.");
        } else {
            QCOMPARE(h->studio->entries().size(), 1);
            // Cancel must leave all of it in place, the connection included, and not just the
            // entries.
            QVERIFY(h->studio->connected());
            QCOMPARE(h->studio->prefs().terms.size(), 1);
            QVERIFY(QFile::exists(h->dataFile("settings.json")));
        }
    }

    void permissionRows() {
        start();
        // Changed before the page is built, which reads them as it is made; later changes are seen
        // only with a new revision.
        h->permissions->accessibility = false;
        h->permissions->microphone = false;
        auto* page = privacy();
        auto* allowAccessibility = child<QPushButton>(page, "accessibilityPermissionAllow");
        auto* allowMicrophone = child<QPushButton>(page, "microphonePermissionAllow");
        QVERIFY(allowAccessibility->isVisible());
        QVERIFY(allowMicrophone->isVisible());
        frame->screenshot("privacy-not-allowed");

        // The revision is what makes the rows read the permissions again. One press of Allow
        // raises it by exactly one.
        const int revision = h->studio->permissionRevision();
        allowAccessibility->click();
        QCOMPARE(h->studio->permissionRevision(), revision + 1);
        // Each row has two widgets, the button and the mark that it is allowed, and shows one of
        // them at a time.
        QVERIFY(!allowAccessibility->isVisible());
        QVERIFY(child<QWidget>(page, "accessibilityPermissionAllowed")->isVisible());

        // No input device: the request cannot grant it, the row keeps asking.
        allowMicrophone->click();
        QVERIFY(allowMicrophone->isVisible());
        // Plugged in later and read again on the next revision (the window being activated).
        h->permissions->microphone = true;
        h->studio->setPermissionRevision(h->studio->permissionRevision() + 1);
        QVERIFY(child<QWidget>(page, "microphonePermissionAllowed")->isVisible());
        QVERIFY(!allowMicrophone->isVisible());
    }

    // On the private sound server: its virtual microphone, and a second one plugged in and out.
    void microphoneList() {
        start();
        auto* picker = child<QComboBox>(settings(), "microphonePicker");
        // Index 0 is the system default and -1 means not found, so "greater than 0" says that the
        // device is listed as an entry of its own. The list is filled as the sound server reports
        // its devices, hence the wait.
        QTRY_VERIFY(picker->findData("vmic") > 0);
        QCOMPARE(picker->currentIndex(), 0);
        QCOMPARE(picker->currentText(), "System default");

        const QString sink = pactl({"load-module", "module-null-sink", "sink_name=vsink2",
                                    "sink_properties=device.description=Headset"});
        // The second microphone is made of two modules: a sink that plays to nowhere and a source
        // that passes on the sink's monitor.
        const QString source =
            pactl({"load-module", "module-remap-source", "source_name=vmic2",
                   "master=vsink2.monitor", "source_properties=device.description=Headset"});
        QVERIFY(!sink.isEmpty() && !source.isEmpty());
        QTRY_VERIFY2(picker->findData("vmic2") > 0, qPrintable(items(picker).join(", ")));
        const int headset = picker->findData("vmic2");
        // The item shows the device's description, while its data holds the name, and the name is
        // what the preference stores.
        QCOMPARE(picker->itemText(headset), "Headset");
        picker->setCurrentIndex(headset);
        emit picker->activated(headset);
        QCOMPARE(h->studio->prefs().microphone, "vmic2");
        QVERIFY(h->readDataFile("settings.json").contains("\"microphone\":\"vmic2\""));
        frame->screenshot("settings");

        // In the reverse order of loading, because the source draws on the sink's monitor.
        pactl({"unload-module", source});
        pactl({"unload-module", sink});
        // Unplugged: still the choice, shown as not connected, until the user picks another.
        QTRY_COMPARE(picker->currentText(), "vmic2 (not connected)");
        QCOMPARE(h->studio->prefs().microphone, "vmic2");
        picker->setCurrentIndex(0);
        emit picker->activated(0);
        // The system default is stored as no choice at all, not as a name. Once the missing device
        // is no longer chosen, its entry has nothing to stand for and disappears.
        QVERIFY(!h->studio->prefs().microphone.has_value());
        QVERIFY(picker->findData("vmic2") < 0);
    }

    void screenshots() {
        start();
        // The privacy page is pictured with a permission still to be granted.
        h->permissions->accessibility = false;
        for (const QString& language : {QStringLiteral("en"), QStringLiteral("cs")}) {
            PageTest::setLanguage(*h, language);
            const QString suffix = language == "cs" ? "-cs" : "";
            // Each page replaces the one before it in `frame`, so its picture has to be taken
            // before the next is shown.
            show(new AppearanceView(*h->studio));
            frame->screenshot("appearance" + suffix);
            privacy();
            frame->screenshot("privacy" + suffix);
            settings();
            frame->screenshot("settings" + suffix);
        }
        PageTest::setLanguage(*h, "en");
        h->change([](Preferences& prefs) { prefs.appearance = "dark"; });
        // Applied by hand, since the window that turns the preference into a palette is not part
        // of this test; cleanup restores the system scheme.
        Appearance::apply("dark");
        show(new AppearanceView(*h->studio));
        frame->screenshot("appearance-dark");
        privacy();
        frame->screenshot("privacy-dark");
        settings();
        frame->screenshot("settings-dark");
    }

    void accessible() {
        start();
        // All three pages are built first, then shown in turn; each one passes to its frame when
        // its turn comes.
        for (QWidget* page :
             {static_cast<QWidget*>(new AppearanceView(*h->studio)),
              static_cast<QWidget*>(new PrivacyView(*h->studio, ShippedDocuments().documents())),
              static_cast<QWidget*>(
                  new SettingsView(*h->studio, ShippedDocuments().documents(), [] {}))}) {
            show(page);
            QCOMPARE(PageTest::unnamedControls(page), QStringList());
            // Joined into one text, so a failure prints the controls concerned.
            QCOMPARE(PageTest::tabOrderJumps(page).join(", "), QString());
        }
    }
};

// Creates the QApplication that the widgets need and runs cleanup after each test and each row of
// its data.
QTEST_MAIN(SettingsPagesTest)
#include "tst_pages_settings.moc"
