// The Gmail check against a browser stand-in that serves its accessible tree over the real
// AT-SPI bus, on the headless desktop.
#include "Desktop.h"
#include "Targets.h"
#include "platform/linux/insertion/Accessibility.h"
#include "platform/linux/insertion/TextInsertion.h"

#include <QGuiApplication>
#include <QTest>

using namespace Insertion;

class GmailTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY2(qgetenv("DISPLAY").size() > 0, "run under scripts/with-desktop");
        QVERIFY(Desktop::setAccessibilityEnabled(true));
    }

    void isGmail_data() {
        QTest::addColumn<QString>("instance");
        QTest::addColumn<QString>("wmClass");
        QTest::addColumn<QString>("attribute");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("levels");
        QTest::addColumn<QString>("applicationId");
        QTest::addColumn<bool>("expected");
        QTest::addColumn<bool>("grabbed"); // a keyboard grab hides the focus, as GTK hides it

        const QString inbox = "https://mail.google.com/mail/u/0/#inbox";
        // The id expected here and in the other rows is the class, not the instance: "firefox",
        // not "Navigator".
        QTest::newRow("Firefox, DocURL a few levels up")
            << "Navigator"
            << "firefox"
            << "DocURL" << inbox << 3 << "firefox" << true << false;
        QTest::newRow("Firefox, focus hidden by a keyboard grab")
            << "Navigator"
            << "firefox"
            << "DocURL" << inbox << 3 << "firefox" << true << true;
        // Zero levels put the focus on the document itself, so the search has to begin with the
        // focused element and not with its parent.
        QTest::newRow("Chrome, URI on the focused document")
            << "google-chrome"
            << "Google-chrome"
            << "URI" << inbox << 0 << "Google-chrome" << true << false;
        QTest::newRow("Edge, 15 ancestors up")
            << "microsoft-edge"
            << "Microsoft-edge"
            << "URI" << inbox << 15 << "Microsoft-edge" << true << false;
        // One level more than the row above, which together pin the search limit: 15 ancestors are
        // still searched, the 16th is not.
        QTest::newRow("Chromium, 16 ancestors up")
            << "chromium"
            << "Chromium"
            << "DocURL" << inbox << 16 << "Chromium" << false << false;
        QTest::newRow("plain http")
            << "Navigator"
            << "firefox"
            << "DocURL"
            << "http://mail.google.com/mail/u/0/" << 1 << "firefox" << false << false;
        // The real host is only a prefix of this one, so comparing the start of the address would
        // wrongly accept it.
        QTest::newRow("another host")
            << "Navigator"
            << "firefox"
            << "DocURL"
            << "https://mail.google.com.example.org/" << 1 << "firefox" << false << false;
        // The address is right, so the application alone must cause the refusal.
        QTest::newRow("not a browser") << "notes"
                                       << "Notes"
                                       << "DocURL" << inbox << 1 << "Notes" << false << false;
    }

    void isGmail() {
        QFETCH(QString, instance);
        QFETCH(QString, wmClass);
        QFETCH(QString, attribute);
        QFETCH(QString, address);
        QFETCH(int, levels);
        QFETCH(QString, applicationId);
        QFETCH(bool, expected);
        QFETCH(bool, grabbed);

        FakeAccessibleApp browser;
        QVERIFY(browser.start(instance, wmClass, levels, grabbed ? "hidden" : "entry", attribute,
                              address));
        // Under a grab no focused element will show up, so waiting for one would time out; there
        // the registered application is enough.
        QVERIFY(QTest::qWaitFor([&] {
            const Accessible application = applicationOfProcess(browser.pid());
            return application && (grabbed || focusedElement(application.get()));
        }));

        const auto destination = TextInsertion::capture();
        QCOMPARE(destination->bundleIdentifier(), applicationId);
        QCOMPARE(destination->isGmail(), expected);
    }
};

QTEST_MAIN(GmailTest)
#include "tst_gmail.moc"
