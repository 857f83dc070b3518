// The compatible server's card on the AI providers page, against the real clients and the fake
// provider standing in for the server: Test connection, the model suggestions, the note about
// unencrypted audio, and both languages.
#include "PageTest.h"

#include "FakeProvider.h"
#include "OpenAI.h"
#include "ui/pages/ModelsView.h"
#include "ui/widgets/SectionBox.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>

using PageTest::child;

// Runs the card of the compatible server the way a user would: it types into the fields, presses
// the buttons and reads labels and preferences back. Each test gets a new Harness and a new page
// in a Frame, while m_fake lives as long as the class and is cleared before every test. A test
// queues the fake's answer before it presses Test connection, since the request takes the answer
// waiting there. Checks right after a click see the state before any reply, because replies come
// in only while the event loop runs, which is what the QTRY checks do.
class ServerCardTest : public QObject {
    Q_OBJECT

    FakeProvider m_fake;
    std::unique_ptr<Harness> h;
    // Set anew by init and shown inside the frame; not to be used once cleanup has run.
    ModelsView* page = nullptr;
    std::unique_ptr<PageTest::Frame> frame;

    SectionBox* card() { return child<SectionBox>(page, "providerCard-custom"); }
    // Searches below the card only, so a name that another provider's card also uses still gives
    // this card's widget. The lookup is repeated on every call and no pointer is kept.
    template <typename T> T* in(const char* name) { return child<T>(card(), name); }
    QLineEdit* address() { return in<QLineEdit>("serverAddress"); }
    // The tests ask this label isHidden() rather than isVisible(): that tells whether the page
    // itself hid it, whatever the state of its parents.
    QLabel* note() { return in<QLabel>("unencryptedNote"); }

    // Replaces the content, because the first key overwrites the selection. An empty text sends no
    // key at all and so leaves the field as it was.
    void type(QLineEdit* field, const QString& text) {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
    }

    static QStringList items(const QComboBox* box) {
        QStringList texts;
        for (int i = 0; i < box->count(); ++i)
            texts << box->itemText(i);
        return texts;
    }

    // The card in view, for the pictures.
    void showCard() {
        if (auto* scroll = page->findChild<QScrollArea*>())
            scroll->ensureWidgetVisible(card(), 0, 0);
    }

private slots:
    void init() {
        // Answers and requests left from the previous test would otherwise be served or counted in
        // this one.
        m_fake.clear();
        h = std::make_unique<Harness>();
        h->make([](StudioSetup& setup) {
            // The real client, so that a test goes through actual HTTP requests to the fake's
            // address.
            setup.api = std::make_shared<OpenAI>();
            setup.clients = {};
        });
        // The tests compare visible texts, so the language is fixed before the page is built.
        PageTest::setLanguage(*h, "en");
        page = new ModelsView(*h->studio);
        frame = std::make_unique<PageTest::Frame>(page);
    }

    void cleanup() {
        // The page holds a reference to the studio inside the harness, so the frame with the page
        // has to go first.
        frame.reset();
        h.reset();
    }

    void testConnectionOffersTheServersModels() {
        QCOMPARE(card()->heading(), "Compatible server");
        QCOMPARE(in<QLabel>("keyStatus")->text(), "Not verified");
        type(address(), m_fake.base(QStringLiteral("v1/")));
        m_fake.enqueue(FakeAnswer::json(
            R"({"data":[{"id":"whisper-large-v3"},{"id":"llama3.2:3b"},{"id":"base.en"}]})"));
        in<QPushButton>("testKey")->click();
        // click() does not take the focus from the address field, so the button itself has to
        // store the address just typed.
        QCOMPARE(h->studio->prefs().customURL, m_fake.base(QStringLiteral("v1/")));
        // The reply cannot have been handled yet, as no event loop has run since the click.
        QCOMPARE(in<QPushButton>("testKey")->text(), "Checking…");
        QTRY_COMPARE(in<QLabel>("keyStatus")->text(), "Server verified");
        QCOMPARE(in<QPushButton>("testKey")->text(), "Test connection");
        QCOMPARE(h->studio->message(), "Compatible server · Server answered.");
        // No key was entered, so the request must not carry an empty or made-up one.
        QVERIFY(!m_fake.requests().first().hasHeader("Authorization"));

        // In alphabetical order, not in the order of the answer, where whisper-large-v3 came
        // first.
        const QStringList offered{"base.en", "llama3.2:3b", "whisper-large-v3"};
        auto* speech = in<QComboBox>("customSpeechModel");
        auto* text = in<QComboBox>("customTextModel");
        QCOMPARE(items(speech), offered);
        QCOMPARE(items(text), offered);
        QCOMPARE(speech->currentText(), ""); // a suggestion is not a choice
        speech->setCurrentIndex(2);
        // Qt emits activated only for a choice made by the user, so after setCurrentIndex the test
        // emits it itself.
        emit speech->activated(2);
        // A name the server did not list is accepted too, and the spaces around it are dropped: "
        // qwen2.5 " is stored as "qwen2.5".
        type(text->lineEdit(), QStringLiteral(" qwen2.5 "));
        QTest::keyClick(text->lineEdit(), Qt::Key_Return);
        QCOMPARE(h->studio->prefs().customSpeechModel, "whisper-large-v3");
        QCOMPARE(h->studio->prefs().customTextModel, "qwen2.5");
        QVERIFY(note()->isHidden()); // loopback: nothing leaves the computer

        // Chosen for speech, it also edits; its model rows are the card's.
        auto* provider = child<QComboBox>(page, "speechProvider");
        provider->setCurrentIndex(provider->findText("Compatible server"));
        QCOMPARE(h->studio->prefs().editingProvider, AIProvider(AIProvider::custom));
        QVERIFY(child<QComboBox>(page, "speechModel")->isHidden());
        showCard();
        frame->screenshot("server-en");
    }

    // A typed model name is used as typed, even where it begins a suggestion or differs from
    // one only in case: the suggestions stay in the drop-down.
    void typedModelNamesStayAsTyped_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("leave"); // Tab out of the field instead of Return
        // "llama3.2" is the beginning of the suggestion "llama3.2:3b"; completion inside the field
        // would store the longer name.
        QTest::newRow("text model, prefix, Return") << "customTextModel"
                                                    << "llama3.2" << false;
        QTest::newRow("text model, prefix, leaving") << "customTextModel"
                                                     << "llama3.2" << true;
        QTest::newRow("speech model, prefix, Return") << "customSpeechModel"
                                                      << "whisper" << false;
        // Differs from "whisper-large-v3" only in case, so a lookup that ignores case would
        // replace what was typed.
        QTest::newRow("speech model, other case, Return") << "customSpeechModel"
                                                          << "Whisper-Large-V3" << false;
    }
    void typedModelNamesStayAsTyped() {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(bool, leave);
        // Leaving a field ends its editing only in the active window.
        frame->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frame->window()));
        type(address(), m_fake.base(QStringLiteral("v1/")));
        m_fake.enqueue(
            FakeAnswer::json(R"({"data":[{"id":"whisper-large-v3"},{"id":"llama3.2:3b"}]})"));
        in<QPushButton>("testKey")->click();
        QTRY_COMPARE(in<QLabel>("keyStatus")->text(), "Server verified");
        // The temporary byte array lives until the end of this statement, long enough for the
        // lookup by name.
        auto* box = in<QComboBox>(field.toLatin1().constData());
        QCOMPARE(box->count(), 2);

        type(box->lineEdit(), typed);
        if (leave)
            QTest::keyClick(box->lineEdit(), Qt::Key_Tab);
        else
            QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        const Preferences& prefs = h->studio->prefs();
        QCOMPARE(field == "customTextModel" ? prefs.customTextModel : prefs.customSpeechModel,
                 typed);
        // Return in an editable combo box can add the typed text as a new item; the list must
        // still hold just the server's two models.
        QCOMPARE(box->count(), 2);
    }

    // A 404 for the model list still proves that a server answers at this address, so it counts as
    // verified and merely leaves the suggestions empty.
    void serverWithoutModelListIsAccepted() {
        type(address(), m_fake.base(QStringLiteral("v1/")));
        m_fake.enqueue(FakeAnswer::json(R"({"detail":"Not Found"})", 404));
        in<QPushButton>("testKey")->click();
        QTRY_COMPARE(in<QLabel>("keyStatus")->text(), "Server verified");
        QCOMPARE(in<QComboBox>("customSpeechModel")->count(), 0);
    }

    // The address is neither HTTPS nor this computer, so the test is refused at the click: no
    // answer is queued and the message is there without waiting. The key field is emptied even
    // though the key was refused.
    void theKeyFieldEmptiesAndAKeyStaysOffPlainHttp() {
        type(address(), QStringLiteral("http://192.168.1.20:8080/v1/"));
        type(in<QLineEdit>("keyField"), QStringLiteral("secret"));
        in<QPushButton>("testKey")->click();
        QCOMPARE(in<QLineEdit>("keyField")->text(), "");
        QCOMPARE(h->studio->message(),
                 "Compatible server · A key is sent only over HTTPS or to this computer. Use an "
                 "https:// address or remove the key.");
        QCOMPARE(in<QLabel>("keyStatus")->text(), "Not verified");
    }

    void unencryptedNoteOnlyWhenItApplies_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("shown");
        QTest::newRow("nothing") << "" << false;
        QTest::newRow("this computer") << "http://localhost:11434/v1/" << false;
        QTest::newRow("local network") << "http://192.168.1.20:8080/v1/" << true;
        QTest::newRow("host name") << "http://gpu-box.lan:8000/v1" << true;
        QTest::newRow("https") << "https://gpu-box.lan/v1/" << false;
    }
    void unencryptedNoteOnlyWhenItApplies() {
        QFETCH(QString, typed);
        QFETCH(bool, shown);
        type(address(), typed);
        QCOMPARE(note()->isHidden(), !shown); // as it is typed, before anything is sent
        // Return and the loss of focus end the editing, so the second check rests on the stored
        // address and no longer on the typed text.
        QTest::keyClick(address(), Qt::Key_Return);
        address()->clearFocus();
        h->change([](Preferences& p) { p.soundFeedback = true; }); // redraws from the settings
        QCOMPARE(note()->isHidden(), !shown);
        if (shown)
            QCOMPARE(note()->text(), "Audio and text travel unencrypted to this address. Use it "
                                     "only on a network you trust.");
    }

    void inCzech() {
        // The page already exists in English, so this also checks that its widgets take over a new
        // language without being rebuilt.
        PageTest::setLanguage(*h, "cs");
        // Set through the studio instead of the field: the note has to follow the stored address
        // as well as typing.
        h->studio->setCustomServer(QStringLiteral("http://192.168.1.20:8080/v1/"));
        QCOMPARE(card()->heading(), "Kompatibilní server");
        QCOMPARE(in<QPushButton>("testKey")->text(), "Otestovat spojení");
        QCOMPARE(in<QPushButton>("removeKey")->text(), "Odebrat klíč");
        QCOMPARE(in<QLabel>("keyStatus")->text(), "Neověřeno");
        QCOMPARE(in<QLineEdit>("keyField")->placeholderText(), "Nepovinný");
        QVERIFY(!note()->isHidden());
        QCOMPARE(note()->text(), "Nahrávka a text putují na tuto adresu nešifrovaně. Používejte ji "
                                 "jen v síti, které důvěřujete.");
        auto* provider = child<QComboBox>(page, "speechProvider");
        QVERIFY(provider->findText("Kompatibilní server") >= 0);
        QCOMPARE(PageTest::unnamedControls(card()), QStringList());
        QCOMPARE(PageTest::tabOrderJumps(card()), QStringList());
        showCard();
        frame->screenshot("server-cs");
    }
};

QTEST_MAIN(ServerCardTest)
#include "tst_pages_server.moc"
