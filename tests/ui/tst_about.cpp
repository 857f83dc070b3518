// The About window against a controller wired to doubles; only the desktop's opener is a double.
#include "Harness.h"
#include "ui/AboutView.h"
#include "ui/widgets/Appearance.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

// Everything the window asks the desktop to open.
struct Opened {
    QList<QUrl> urls;
    // The returned function keeps a pointer to this object, so the object must stay in place for
    // as long as a view may call it.
    AboutView::Opener opener() {
        return [this](const QUrl& url) {
            urls << url;
            return true;
        };
    }
};

// Found by object name and null if no such label exists; the callers dereference it unchecked.
QLabel* logo(const AboutView& view) {
    return view.findChild<QLabel*>("logo");
}

// One pixel is enough to tell the single-colour test logos apart, and the centre keeps clear of
// any edge.
QColor logoCentre(const AboutView& view) {
    const QImage image = logo(view)->pixmap().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// Qt hands the new palette to open windows through the event queue.
void scheme(const QString& appearance) {
    Appearance::apply(appearance);
    QCoreApplication::sendPostedEvents();
}

// Does nothing unless the environment variable names a folder, so ordinary runs write no files. A
// failed save is recorded as a test failure but returns only from this helper, not from the
// calling test.
void screenshot(AboutView& view, const QString& name) {
    const QString dir = qEnvironmentVariable("PARLINO_SCREENSHOTS");
    if (dir.isEmpty())
        return;
    // Lets pending layout and text changes take effect before the window is grabbed.
    QApplication::processEvents();
    QDir().mkpath(dir);
    QVERIFY(view.grab().save(dir + QStringLiteral("/about-") + name + ".png"));
}

} // namespace

class AboutTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Harness> h;
    // Declared after the harness so that it is destroyed first; the view is built on the harness's
    // studio.
    std::unique_ptr<AboutView> view;
    Opened opened;
    // Shared by all tests and rows of the run, so files written by one are still there for the
    // next.
    QTemporaryDir temp;

    // A window with the built-in logos and the given licence folders.
    AboutView& open(QStringList licenseFolders = {}) {
        // Only the licence folders are replaced; the default empty list leaves the window nowhere
        // to look.
        AboutView::Resources resources = AboutView::installed();
        resources.licenseFolders = std::move(licenseFolders);
        return openWith(std::move(resources));
    }
    AboutView& openWith(AboutView::Resources resources) {
        // Replaces the opener in every set of resources, so no test starts a real browser or file
        // manager.
        resources.open = opened.opener();
        view = std::make_unique<AboutView>(*h->studio, std::move(resources));
        view->show();
        return *view;
    }
    // A plain image of one colour, the size of the shipped logos.
    QString solidLogo(const QString& name, const QColor& colour) {
        // Twice 90 × 44 in each direction, the size at which the label shows it.
        QImage image(180, 88, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = temp.filePath(name);
        // The format follows from the file name; PNG is lossless, so tests can compare colours
        // exactly.
        if (!image.save(path))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

private slots:
    // Runs before every test and every data row, so each starts with a fresh harness, no recorded
    // links and the light scheme whatever the desktop uses.
    void init() {
        h = std::make_unique<Harness>();
        h->make();
        opened = {};
        Appearance::apply("light");
    }
    void cleanup() {
        // The view goes before the harness it depends on.
        view.reset();
        h.reset();
        // Appearance and application version belong to the whole process and would otherwise carry
        // over into the next test.
        Appearance::apply("system");
        QCoreApplication::setApplicationVersion(QString());
    }

    void versionLine_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("line");
        // An application without a version shows "dev" in its place.
        QTest::newRow("no version") << ""
                                    << "dev · Kestrune";
        QTest::newRow("release") << "1.2.3"
                                 << "1.2.3 · Kestrune";
    }
    void versionLine() {
        QFETCH(QString, version);
        QFETCH(QString, line);
        QCoreApplication::setApplicationVersion(version);
        QCOMPARE(open().findChild<QLabel*>("version")->text(), line);
    }

    void textsFollowLanguageWhileOpen() {
        // Looks the button up anew on each call, so it reads the current text even if the window
        // rebuilt its contents.
        const auto licenses = [&] { return view->findChild<QPushButton*>("licenses")->text(); };
        open();
        QCOMPARE(view->windowTitle(), "About Parlino");
        QCOMPARE(licenses(), "Third-party licenses");
        screenshot(*view, "en");
        // The language changes through the controller while the same window stays open, and later
        // back again, so both directions are covered.
        h->change([](Preferences& p) { p.language = "cs"; });
        QCOMPARE(view->windowTitle(), "O aplikaci Parlino");
        QCOMPARE(licenses(), "Licence třetích stran");
        screenshot(*view, "cs");
        h->change([](Preferences& p) { p.language = "en"; });
        QCOMPARE(view->windowTitle(), "About Parlino");
        QCOMPARE(licenses(), "Third-party licenses");
        QCOMPARE(view->width(), 390);
        // After both switches the button must still lie inside the window and not be cut off at
        // its lower edge.
        QVERIFY(view->findChild<QPushButton*>("licenses")->geometry().bottom() < view->height());
    }

    void logoFollowsColourSchemeWhileOpen() {
        const QColor light(Qt::red), dark(Qt::blue);
        // The first two entries are the light and dark logos; the opener is left empty because
        // openWith() sets it.
        openWith({solidLogo("light.png", light), solidLogo("dark.png", dark), {}, {}});
        QCOMPARE(logoCentre(*view), light);
        QCOMPARE(logo(*view)->size(), QSize(90, 44));
        QCOMPARE(logo(*view)->accessibleName(), "Kestrune");
        scheme("dark");
        QCOMPARE(logoCentre(*view), dark);
        // Going back proves that the window follows each change and not just the first.
        scheme("light");
        QCOMPARE(logoCentre(*view), light);
    }

    void shippedLogosFitTheirFrame() {
        open();
        const QImage light = logo(*view)->pixmap().toImage();
        scheme("dark");
        const QImage dark = logo(*view)->pixmap().toImage();
        screenshot(*view, "dark");
        for (const QImage& image : {light, dark}) {
            QVERIFY(!image.isNull());
            // Within the 90 × 44 frame and touching it in at least one direction: the logo is as
            // large as it can be without overflowing.
            QVERIFY(image.width() <= 90 && image.height() <= 44);
            QVERIFY(image.width() == 90 || image.height() == 44);
        }
        // Equal images would mean that the scheme change had no effect or that both schemes use
        // the same logo.
        QVERIFY(light != dark);
        QVERIFY(logo(*view)->isVisible());
    }

    void missingLogoLeavesItsPlaceOut_data() {
        QTest::addColumn<bool>("lightFound");
        QTest::addColumn<bool>("darkFound");
        QTest::newRow("neither") << false << false;
        QTest::newRow("only light") << true << false;
        QTest::newRow("only dark") << false << true;
    }
    void missingLogoLeavesItsPlaceOut() {
        QFETCH(bool, lightFound);
        QFETCH(bool, darkFound);
        // No test writes a file of this name, which matters because the temporary folder is shared
        // by all rows.
        const QString missing = temp.filePath("missing.png");
        openWith({lightFound ? solidLogo("light.png", Qt::red) : missing,
                  darkFound ? solidLogo("dark.png", Qt::blue) : missing,
                  {},
                  {}});
        // Kept for comparison after the scheme change. With only the light logo the window must
        // get lower in dark, so the comparison is expected to be true; with only the dark one it
        // must not, so false.
        const int lightHeight = view->height();
        QCOMPARE(logo(*view)->isVisible(), lightFound);
        scheme("dark");
        QCOMPARE(logo(*view)->isVisible(), darkFound);
        QVERIFY(view->findChild<QPushButton*>("licenses")->isVisible());
        // The window keeps no empty gap where the logo would be.
        if (lightFound != darkFound)
            QCOMPARE(view->height() < lightHeight, lightFound);
    }

    // Only b and c are created. The first existing folder wins by list order, not by name, which
    // the row with c before b shows.
    void licensesOpenTheFirstFolderFound_data() {
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QList<QUrl>>("urls");
        const QString a = temp.filePath("a"), b = temp.filePath("b"), c = temp.filePath("c");
        QDir().mkpath(b);
        QDir().mkpath(c);
        QTest::newRow("first missing") << QStringList{a, b, c} << QList{QUrl::fromLocalFile(b)};
        QTest::newRow("first found") << QStringList{c, b} << QList{QUrl::fromLocalFile(c)};
        // When no folder exists the first one in the list is still opened.
        QTest::newRow("none found")
            << QStringList{a, temp.filePath("d")} << QList{QUrl::fromLocalFile(a)};
        // An empty list opens nothing at all.
        QTest::newRow("nowhere to look") << QStringList{} << QList<QUrl>{};
    }
    void licensesOpenTheFirstFolderFound() {
        QFETCH(QStringList, folders);
        QFETCH(QList<QUrl>, urls);
        open(folders).findChild<QPushButton*>("licenses")->click();
        // Comparing the whole list also catches a second, unwanted opening.
        QCOMPARE(opened.urls, urls);
    }

    void websiteOpensInTheBrowser() {
        auto* link = open().findChild<QToolButton*>("website");
        QCOMPARE(link->text(), "kestrune.com");
        link->click();
        QCOMPARE(opened.urls, QList{QUrl("https://kestrune.com")});
    }

    // The build collects the licence files where the installed lookup finds them.
    void buildTreeHoldsTheLicenses() {
        // Uses the installed folders unchanged, so the test depends on the build having put the
        // files there.
        openWith(AboutView::installed()).findChild<QPushButton*>("licenses")->click();
        // Checked first because first() needs a list that isn't empty.
        QCOMPARE(opened.urls.size(), 1);
        const QDir folder(opened.urls.first().toLocalFile());
        QVERIFY2(folder.exists("README.txt"), qPrintable(folder.path()));
        QFile readme(folder.filePath("README.txt"));
        QVERIFY(readme.open(QIODevice::ReadOnly));
        // The README ties each licence file to its component; the next check makes sure that the
        // named file has content.
        QVERIFY(readme.readAll().contains("libqt6core6.txt: Qt 6 Core"));
        QVERIFY(QFileInfo(folder.filePath("libqt6core6.txt")).size() > 0);
    }
};

// Widgets need a full QApplication, which this macro creates.
QTEST_MAIN(AboutTest)
#include "tst_about.moc"
