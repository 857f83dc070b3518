// The AI providers page: the pickers with their visibility and resolution rules, the provider
// cards with their keys and links, the page locked during a dictation, and both languages.
#include "PageTest.h"

#include "KeychainManager.h"
#include "ui/pages/ModelsView.h"
#include "ui/views/ProviderCard.h"
#include "ui/widgets/Appearance.h"
#include "ui/widgets/SectionBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>

using PageTest::child;

// Collects what the page asks the desktop to open instead of starting a browser.
class UrlLog : public QObject {
    Q_OBJECT
public:
    // Kept in the order of opening, so a test can compare the whole sequence.
    QList<QUrl> opened;
public slots:
    // Has to remain a slot with this name and a QUrl argument: QDesktopServices finds its handler
    // by name through the meta-object.
    void open(const QUrl& url) { opened << url; }
};

// Compares what ModelsView shows with what the studio stores, in both directions: tests choose in
// the pickers and read the preferences, or change the preferences and read the pickers. Answers to
// key checks and transcriptions come from scripted providers, which can hold a reply until
// release(), so the state in between can be examined. Qt Test runs init() and cleanup() around
// each test and each data row, so no choice carries over through the harness or the page.
class ModelsPageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Harness> h;
    ModelsView* page = nullptr;
    std::unique_ptr<PageTest::Frame> frame;

    QComboBox* picker(const char* name) { return child<QComboBox>(page, name); }
    QCheckBox* editing() { return child<QCheckBox>(page, "enhancement"); }
    // The object name is a fixed prefix plus the provider's raw value, so both must stay in step
    // with the names the page sets.
    ProviderCard* card(AIProvider provider) {
        return child<ProviderCard>(page, "providerCard-" + provider.rawValue());
    }
    // Searches inside one card, because the cards use the same object names, such as "keyField",
    // and a search from the page could not tell them apart. The type defaults to a push button;
    // for another kind of widget the caller names it.
    template <typename T = QPushButton> T* in(AIProvider provider, const char* name) {
        return child<T>(card(provider), name);
    }

    // The providers with a public service, whose cards link to its pages; the compatible
    // server's card is tested on its own.
    static QList<AIProvider> publicServices() {
        return {AIProvider::openai, AIProvider::gemini, AIProvider::deepgram, AIProvider::groq};
    }

    // Returns the entries in display order, so comparing the list checks the order as well as the
    // contents.
    static QStringList items(const QComboBox* box) {
        QStringList texts;
        for (int i = 0; i < box->count(); ++i)
            texts << box->itemText(i);
        return texts;
    }

    // The text of the label that names the control (and moves the focus to it).
    QString labelOf(const QWidget* control) {
        // A label knows its buddy but a control does not know its label, so the labels are
        // searched for one that points back. With none found the result is empty, and the caller's
        // comparison fails.
        for (const QLabel* label : page->findChildren<QLabel*>())
            if (label->buddy() == control)
                return label->text();
        return {};
    }

    // Picks an entry by its shown text, so the text must be in the current language.
    // setCurrentIndex() signals a change of index but not activated(), and signals nothing if the
    // entry is already current. findText() gives -1 for an unknown text, which would clear the
    // picker, so that is stopped first; the failure leaves this helper but not the calling test.
    void choose(QComboBox* box, const QString& text) {
        const int index = box->findText(text);
        QVERIFY2(index >= 0, qPrintable(text));
        box->setCurrentIndex(index);
    }

    // Reads through a store of its own on the harness's service name, so the answer is what was
    // really written and not what the studio remembers. Without a stored key the optional is
    // empty.
    std::optional<QString> stored(AIProvider provider) {
        return KeychainStore(KeychainManager(h->service)).read(provider);
    }

private slots:
    void init() {
        h = std::make_unique<Harness>();
        h->make();
        // The pickers are searched by visible text, so the language is fixed before the page is
        // built.
        PageTest::setLanguage(*h, "en");
        page = new ModelsView(*h->studio);
        frame = std::make_unique<PageTest::Frame>(page);
    }

    void cleanup() {
        // The page in the frame uses the harness's studio, so it goes first.
        frame.reset();
        h.reset();
    }

    void withNothingChosenOpenAIIsShown() {
        QCOMPARE(items(picker("speechProvider")),
                 (QStringList{"OpenAI", "Google Gemini", "Deepgram", "Groq", "Compatible server"}));
        QCOMPARE(picker("speechProvider")->currentText(), "OpenAI");
        // The list is taken from the provider itself, so this checks that the picker follows it,
        // while the next line fixes which model is preselected.
        QCOMPARE(items(picker("speechModel")), AIProvider(AIProvider::openai).speechModels());
        QCOMPARE(picker("speechModel")->currentText(), "gpt-transcribe");
        QVERIFY(!picker("deepgramLanguage")->isVisible());
        QVERIFY(editing()->isChecked()); // unset means on
        QVERIFY(picker("editingProvider")->isVisible());
        // Shorter than the speech list: Deepgram and Groq are not offered for editing.
        QCOMPARE(items(picker("editingProvider")),
                 (QStringList{"OpenAI", "Google Gemini", "Compatible server"}));
        QCOMPARE(picker("editingProvider")->currentText(), "OpenAI");
        QCOMPARE(items(picker("textModel")), (QStringList{"gpt-4.1-mini", "gpt-4.1"}));
        frame->screenshot("models-en");
        Appearance::apply("dark");
        frame->screenshot("models-dark");
        // Put back by hand, because neither init() nor cleanup() touches the appearance.
        Appearance::apply("system");
    }

    void choosingASpeechProvider_data() {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("language");
        // The editor shown once editing is switched on again, with none chosen by hand. Google
        // Gemini is on both lists and so edits its own transcripts; Deepgram and Groq cannot edit,
        // so OpenAI is shown for them.
        QTest::addColumn<QString>("editor");
        QTest::newRow("Deepgram") << "Deepgram"
                                  << "nova-3" << true << "OpenAI";
        QTest::newRow("Groq") << "Groq"
                              << "whisper-large-v3-turbo" << false << "OpenAI";
        QTest::newRow("Google Gemini") << "Google Gemini"
                                       << "gemini-3.5-flash" << false << "Google Gemini";
    }

    void choosingASpeechProvider() {
        QFETCH(QString, provider);
        QFETCH(QString, model);
        QFETCH(bool, language);
        QFETCH(QString, editor);
        choose(picker("speechProvider"), provider);

        QCOMPARE(h->studio->prefs().speechProvider->name(), provider);
        // No model was picked here, so this is the new provider's default; the next line checks
        // that the list was exchanged along with it.
        QCOMPARE(picker("speechModel")->currentText(), model);
        QCOMPARE(items(picker("speechModel")), h->studio->prefs().speechProvider->speechModels());
        QCOMPARE(picker("deepgramLanguage")->isVisible(), language);
        if (language)
            QCOMPARE(picker("deepgramLanguage")->currentText(), "Detect");
        // The controller switches editing off with a new speech provider.
        QVERIFY(!editing()->isChecked());
        QVERIFY(!picker("editingProvider")->isVisible());

        // A click, not a change of preferences, so the path from the check box to the stored
        // setting is covered too.
        editing()->click();
        QCOMPARE(h->studio->prefs().enhancement, true);
        QVERIFY(picker("editingProvider")->isVisible());
        QCOMPARE(items(picker("editingProvider")),
                 (QStringList{"OpenAI", "Google Gemini", "Compatible server"}));
        QCOMPARE(picker("editingProvider")->currentText(), editor);
    }

    void choosingAnEditorAndModels() {
        choose(picker("editingProvider"), "Google Gemini");
        QCOMPARE(h->studio->prefs().editingProvider, AIProvider(AIProvider::gemini));
        // Choosing the editor also stores a model, the first on its list, so the earlier
        // provider's model is not left beside the new one.
        QCOMPARE(h->studio->prefs().textModel, "gemini-3.5-flash");
        QCOMPARE(items(picker("textModel")), (QStringList{"gemini-3.5-flash", "gemini-2.5-flash"}));
        choose(picker("textModel"), "gemini-2.5-flash");
        QCOMPARE(h->studio->prefs().textModel, "gemini-2.5-flash");
        // The speech provider is still the default OpenAI, not chosen by hand, yet one of its
        // models can be stored.
        choose(picker("speechModel"), "gpt-4o-mini-transcribe");
        QCOMPARE(h->studio->prefs().speechModel, "gpt-4o-mini-transcribe");

        choose(picker("speechProvider"), "Deepgram");
        // The picker shows the language's own name, but the stored value is the code: "Čeština"
        // becomes "cs".
        choose(picker("deepgramLanguage"), "Čeština");
        QCOMPARE(h->studio->prefs().deepgramLanguage, "cs");
        // Choosing Deepgram above switched editing off, so this click turns it on and the second
        // turns it off again.
        editing()->click();
        QVERIFY(picker("editingProvider")->isVisible());
        editing()->click();
        QCOMPARE(h->studio->prefs().enhancement, false);
        QVERIFY(!picker("editingProvider")->isVisible());
        QVERIFY(!picker("textModel")->isVisible());
    }

    void aStoredModelOutsideTheListIsKept() {
        // All set in a single change, with values that the pickers do not list for Deepgram, for
        // OpenAI editing or as a recording language.
        h->change([](Preferences& prefs) {
            prefs.speechModel = "whisper-1";
            prefs.textModel = "gpt-3.5-turbo";
            prefs.deepgramLanguage = "de";
            prefs.speechProvider = AIProvider::deepgram;
            prefs.enhancement = true;
        });
        // An index of -1 means that nothing is selected. Falling back to the first entry would
        // show a model that is not the one in use.
        QCOMPARE(picker("speechModel")->currentIndex(), -1);
        QCOMPARE(picker("textModel")->currentIndex(), -1);
        QCOMPARE(picker("deepgramLanguage")->currentIndex(), -1);
        // Refilling a picker can itself signal a change of index. That must not be taken for a
        // choice, or the stored name would be overwritten.
        QCOMPARE(h->studio->prefs().speechModel, "whisper-1");
        QCOMPARE(h->studio->prefs().textModel, "gpt-3.5-turbo");

        // Going from no selection to a listed model is a real change of index, so it is stored.
        choose(picker("speechModel"), "nova-3");
        QCOMPARE(h->studio->prefs().speechModel, "nova-3");
    }

    void whatEachProviderIsFor_data() {
        QTest::addColumn<AIProvider>("provider");
        QTest::addColumn<QString>("usage");
        // QTestData takes the type of a value from the argument, and it has to be the column's
        // type, so the constant is turned into an AIProvider first.
        QTest::newRow("OpenAI") << AIProvider(AIProvider::openai)
                                << "Speech transcription and AI editing";
        QTest::newRow("Gemini") << AIProvider(AIProvider::gemini)
                                << "Speech transcription and AI editing";
        QTest::newRow("Deepgram") << AIProvider(AIProvider::deepgram) << "Speech transcription";
        QTest::newRow("Groq") << AIProvider(AIProvider::groq) << "Speech transcription";
    }

    void whatEachProviderIsFor() {
        QFETCH(AIProvider, provider);
        QFETCH(QString, usage);
        QCOMPARE(card(provider)->heading(), provider.name());
        QCOMPARE(in<QLabel>(provider, "providerUsage")->text(), usage);
        QCOMPARE(in<QLabel>(provider, "keyStatus")->text(), "No verified key");
        auto* field = in<QLineEdit>(provider, "keyField");
        QCOMPARE(field->echoMode(), QLineEdit::Password);
        QCOMPARE(field->placeholderText(), "API key");
        // The placeholder is the same on these cards, so the provider's name at the start is what
        // tells the fields apart for a screen reader.
        QVERIFY(field->accessibleName().startsWith(provider.name()));
    }

    void testKeyHandsTheTypedKeyOverAndEmptiesTheField() {
        ScriptedProvider& groq = h->provider(AIProvider::groq);
        // Set before the click, so the check stays open while the field and the button are
        // examined.
        groq.hold = true;
        auto* field = in<QLineEdit>(AIProvider::groq, "keyField");
        auto* test = in(AIProvider::groq, "testKey");
        QCOMPARE(test->text(), "Test key");

        field->setFocus();
        // Typed with a space at each end; the call recorded further down carries "gsk-typed", so
        // the key is trimmed on the way.
        QTest::keyClicks(field, " gsk-typed ");
        test->click();
        QCOMPARE(field->text(), QString()); // at once, before the answer
        QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(field->text(), QString()); // and undo does not bring it back
        QCOMPARE(test->text(), "Checking…");
        // The button of another provider keeps its text: the running check shows on its own card
        // alone.
        QCOMPARE(in(AIProvider::openai, "testKey")->text(), "Test key");

        groq.release();
        // No waiting is needed after release(): the reply has been handled by the time it returns,
        // so status, store and message can be compared directly.
        QCOMPARE(groq.calls.last().operation, "models");
        QCOMPARE(groq.calls.last().key, "gsk-typed");
        QCOMPARE(test->text(), "Test key");
        QCOMPARE(in<QLabel>(AIProvider::groq, "keyStatus")->text(), "Key verified");
        QCOMPARE(stored(AIProvider::groq), "gsk-typed");
        QCOMPARE(h->studio->message(), "Groq · Key verified.");

        // Enter in the field tests too; a rejected key leaves the field empty as well.
        groq.hold = false;
        // Queued before Enter is pressed, so that the next request for models meets the refusal.
        groq.modelReplies << ScriptedProvider::Reply::failing(ConnectionIssue::unauthorized);
        QTest::keyClicks(field, "gsk-wrong");
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(field->text(), QString());
        QCOMPARE(groq.calls.last().key, "gsk-wrong");
        // The refused key does not displace the one verified before, so the card still reports a
        // verified key.
        QCOMPARE(in<QLabel>(AIProvider::groq, "keyStatus")->text(), "Key verified");
    }

    void testKeyWithAnEmptyFieldStillAsks() {
        in(AIProvider::deepgram, "testKey")->click();
        QCOMPARE(h->studio->message(), "Enter an API key.");
        // The empty key is caught before any request goes out.
        QVERIFY(h->provider(AIProvider::deepgram).calls.isEmpty());
    }

    void removeForgetsTheKey() {
        h->connect(AIProvider::gemini);
        // Saved straight to the store as well, so that the removal has something to clear there
        // and in the studio's credentials.
        h->keyStore->save(AIProvider::gemini, "sk-gemini");
        QCOMPARE(in<QLabel>(AIProvider::gemini, "keyStatus")->text(), "Key verified");
        auto* field = in<QLineEdit>(AIProvider::gemini, "keyField");
        // Text not yet tested must go too; otherwise a piece of a key would stay in the field of a
        // provider that has just been removed.
        field->setText("half typed");
        in(AIProvider::gemini, "removeKey")->click();
        QCOMPARE(field->text(), QString());
        QVERIFY(!h->studio->credentials().contains(AIProvider::gemini));
        QVERIFY(!stored(AIProvider::gemini));
        QCOMPARE(in<QLabel>(AIProvider::gemini, "keyStatus")->text(), "No verified key");
        QCOMPARE(h->studio->message(), "Key removed.");
    }

    void linksOpenTheProvidersPages() {
        UrlLog log;
        // From here https addresses go to log.open() by slot name. The log is a local object, so
        // the handler is withdrawn right after the clicks.
        QDesktopServices::setUrlHandler("https", &log, "open");
        for (const AIProvider provider : publicServices()) {
            // Looked up by the common base class, so the lookup does not depend on which kind of
            // button the card uses.
            in<QAbstractButton>(provider, "getKey")->click();
            in<QAbstractButton>(provider, "pricing")->click();
        }
        QDesktopServices::unsetUrlHandler("https");
        QList<QUrl> expected;
        // Built in the order of the clicks, the key page and then the prices for each provider:
        // eight addresses for four providers.
        for (const AIProvider provider : publicServices())
            expected << QUrl(provider.keyURL()) << QUrl(provider.pricingURL());
        QCOMPARE(log.opened, expected);
    }

    void everythingWaitsForTheDictation() {
        h->connect();
        h->record();
        // The recording language is left out, as its picker is hidden while OpenAI transcribes.
        const QList<QWidget*> controls{picker("speechProvider"), picker("speechModel"), editing(),
                                       picker("editingProvider"), picker("textModel")};
        for (QWidget* control : controls)
            QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
        // The object name is the failure message, so a control that stays usable is named in the
        // output. isEnabled() is also false when a parent is disabled, so it does not matter at
        // which level the page locks them.
        for (const AIProvider provider : publicServices())
            for (const char* name : {"keyField", "testKey", "removeKey", "getKey", "pricing"})
                QVERIFY2(!in<QWidget>(provider, name)->isEnabled(), name);

        // Held before finish(), so the studio stays in the transcribing phase and the lock can be
        // checked after the recording has ended.
        h->provider(AIProvider::openai).hold = true;
        h->studio->finish();
        QCOMPARE(h->studio->phase(), Phase::transcribing);
        QVERIFY(!picker("speechProvider")->isEnabled());
        QVERIFY(!in<QWidget>(AIProvider::openai, "testKey")->isEnabled());

        // Cancelling must unlock the page at once, without waiting for the held answer.
        h->studio->cancel();
        for (QWidget* control : controls)
            QVERIFY2(control->isEnabled(), qPrintable(control->objectName()));
        QVERIFY(in<QWidget>(AIProvider::groq, "keyField")->isEnabled());
    }

    void czech() {
        h->connect();
        // Deepgram brings up the recording language but switches editing off, so the click below
        // turns it on again. All five pickers are then visible for the screenshot, the names and
        // the tab order.
        choose(picker("speechProvider"), "Deepgram");
        editing()->click();
        // Keeps the Gemini check open, so that its button still reads "Ověřuji…" when the texts
        // are compared after the change of language.
        h->provider(AIProvider::gemini).hold = true;
        h->studio->verify("sk-gemini", AIProvider::gemini, false);
        PageTest::setLanguage(*h, "cs");
        frame->screenshot("models-cs");
        // Both lists name offenders, so empty ones are a pass.
        QCOMPARE(PageTest::unnamedControls(page), QStringList());
        QCOMPARE(PageTest::tabOrderJumps(page), QStringList());

        QCOMPARE(child<SectionBox>(page, "processingCard")->heading(), "Zpracování diktátu");
        const QStringList names{"speechProvider", "speechModel", "deepgramLanguage",
                                "editingProvider", "textModel"};
        const QStringList czech{"Poslat nahrávku do", "Model přepisu", "Jazyk nahrávky",
                                "Poslat přepis do", "Model korekce"};
        // Each picker must have a label tied to it as its buddy and repeat that label's text as
        // its accessible name, so what is seen and what is read aloud agree after a change of
        // language.
        for (qsizetype i = 0; i < names.size(); ++i) {
            QComboBox* box = picker(qPrintable(names[i]));
            QCOMPARE(labelOf(box), czech[i]);
            QCOMPARE(box->accessibleName(), czech[i]);
        }
        // Just the entry for detection is translated; the languages keep their own names,
        // "Čeština" and "English".
        QCOMPARE(items(picker("deepgramLanguage")),
                 (QStringList{"Rozpoznat", "Čeština", "English"}));
        QCOMPARE(editing()->text(), "AI korekce přepisu");

        QCOMPARE(in<QLabel>(AIProvider::openai, "keyStatus")->text(), "Klíč ověřen");
        QCOMPARE(in<QLabel>(AIProvider::groq, "keyStatus")->text(), "Bez ověřeného klíče");
        QCOMPARE(in<QLabel>(AIProvider::openai, "providerUsage")->text(),
                 "Přepis řeči a AI korekce");
        QCOMPARE(in<QLabel>(AIProvider::groq, "providerUsage")->text(), "Přepis řeči");
        QCOMPARE(in<QLineEdit>(AIProvider::groq, "keyField")->placeholderText(), "API klíč");
        QCOMPARE(in(AIProvider::groq, "testKey")->text(), "Otestovat klíč");
        QCOMPARE(in(AIProvider::gemini, "testKey")->text(), "Ověřuji…");
        QCOMPARE(in(AIProvider::groq, "removeKey")->text(), "Odebrat");
        QCOMPARE(in<QAbstractButton>(AIProvider::groq, "getKey")->text(), "Získat klíč");
        QCOMPARE(in<QAbstractButton>(AIProvider::groq, "pricing")->text(), "Ceník");
        // Lets the held check finish, so that it is not still open when cleanup() takes the page
        // and the harness down.
        h->provider(AIProvider::gemini).release();
    }
};

// Both UrlLog and the test class are declared in this source file with Q_OBJECT, so the moc file
// included below is what supplies their meta-objects.
QTEST_MAIN(ModelsPageTest)
#include "tst_pages_models.moc"
