/*
 * Builds a window of fixed width whose height follows its content. Two things refresh it later: a
 * palette change may swap the logo through showLogo(), and a change of preferences rewrites the
 * texts through retranslate(). Either can alter the height, so both finish with fit() once they
 * have changed something. Paths and the function that opens links come in through Resources, so a
 * caller can replace what installed() supplies. The Studio is held by reference and must outlive
 * the window.
 */
#include "ui/AboutView.h"

#include "studio/Studio.h"
#include "ui/widgets/BrandMark.h"
#include "ui/widgets/PageStyle.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr int windowWidth = 390;
// A bounding box in device-independent pixels: the logo keeps its proportions and may fill just
// one side.
const QSize logoFrame(90, 44);
const QUrl website(QStringLiteral("https://kestrune.com"));

// The image scaled to fit the frame, drawn for the screen's pixel density; null when the file
// is missing or unreadable.
QPixmap logoImage(const QString& path, qreal pixelRatio) {
    QImageReader reader(path);
    // Some formats cannot tell their size before decoding; the size is then invalid and the image
    // is scaled after reading. A 300 by 100 logo fits the frame as 90 by 30, and at pixel ratio 2
    // it is drawn with 180 by 60 pixels.
    const QSize size = reader.size();
    // Vector logos are drawn at the final size rather than scaled afterwards.
    if (size.isValid())
        reader.setScaledSize(size.scaled(logoFrame, Qt::KeepAspectRatio) * pixelRatio);
    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (!size.isValid())
        image = image.scaled(logoFrame * pixelRatio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Without the ratio, those 180 pixels would count as a width of 180 on screen instead of 90.
    image.setDevicePixelRatio(pixelRatio);
    return QPixmap::fromImage(image);
}
} // namespace

AboutView::Resources AboutView::installed() {
    const QString subfolder = QStringLiteral("parlino/licenses");
    // The folder beside the executable comes first, so a program run from its own tree prefers its
    // own licences to installed ones. cleanPath() folds the "..": /opt/app/bin/../share/ becomes
    // /opt/app/share/.
    QStringList folders{QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                        QStringLiteral("/../share/") + subfolder)};
    for (const QString& data :
         QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        folders << QDir(data).filePath(subfolder);
    return {QStringLiteral(":/icons/kestrune-light.svg"),
            QStringLiteral(":/icons/kestrune-dark.svg"), folders, &QDesktopServices::openUrl};
}

// Qt::Window keeps this a window of its own even when a parent is given. The child widgets have it
// as their parent and are deleted with it.
AboutView::AboutView(const Studio& studio, Resources resources, QWidget* parent)
    : QWidget(parent, Qt::Window), m_studio(studio), m_resources(std::move(resources)),
      m_version(new QLabel(this)), m_logo(new QLabel(this)), m_website(new QToolButton(this)),
      m_licenses(new QPushButton(this)) {
    setObjectName(QStringLiteral("about"));
    setWindowIcon(BrandMark::icon());
    setFixedWidth(windowWidth);

    auto* mark = new BrandMark(88, this);
    mark->setObjectName(QStringLiteral("mark"));
    auto* name = new QLabel(QStringLiteral("Parlino"), this);
    name->setObjectName(QStringLiteral("name"));
    QFont title = PageStyle::font(name, PageStyle::TextStyle::title);
    title.setWeight(QFont::Bold);
    name->setFont(title);
    name->setAlignment(Qt::AlignCenter);
    m_version->setObjectName(QStringLiteral("version"));
    m_version->setAlignment(Qt::AlignCenter);
    m_version->setWordWrap(true);
    m_version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    PageStyle::makeSecondary(m_version);
    m_logo->setObjectName(QStringLiteral("logo"));
    m_logo->setAccessibleName(QStringLiteral("Kestrune"));
    m_website->setObjectName(QStringLiteral("website"));
    m_website->setText(website.host());
    m_website->setToolTip(website.toString());
    m_website->setAutoRaise(true);
    m_website->setFocusPolicy(Qt::StrongFocus);
    PageStyle::makeLink(m_website);
    m_licenses->setObjectName(QStringLiteral("licenses"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(14);
    column->addWidget(mark, 0, Qt::AlignHCenter);
    column->addWidget(name);
    column->addWidget(m_version);
    column->addWidget(m_logo, 0, Qt::AlignHCenter);
    column->addWidget(m_website, 0, Qt::AlignHCenter);
    column->addWidget(m_licenses, 0, Qt::AlignHCenter);

    connect(m_website, &QToolButton::clicked, this, [this] { m_resources.open(website); });
    connect(m_licenses, &QPushButton::clicked, this, &AboutView::openLicenses);
    connect(&m_studio, &Studio::prefsChanged, this, &AboutView::retranslate);
    // A plain QWidget does not close on Escape as a QDialog does, so the shortcut adds it.
    connect(new QShortcut(QKeySequence::Cancel, this), &QShortcut::activated, this,
            &QWidget::close);

    showLogo();
    retranslate();
}

bool AboutView::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // After the base class, which takes the new palette over.
    const auto type = event->type();
    if (type == QEvent::PaletteChange || type == QEvent::ApplicationPaletteChange)
        showLogo();
    return handled;
}

void AboutView::retranslate() {
    setWindowTitle(m_studio.text("About Parlino", "O aplikaci Parlino"));
    const QString version = QCoreApplication::applicationVersion();
    // Without an application version the line reads "dev · Kestrune".
    m_version->setText((version.isEmpty() ? QStringLiteral("dev") : version) +
                       QStringLiteral(" · Kestrune"));
    m_licenses->setText(m_studio.text("Third-party licenses", "Licence třetích stran"));
    fit();
}

// Lightness runs from 0 to 255, so 128 splits it in the middle: a window colour of lightness 32
// takes the dark logo, one of 240 the light logo.
void AboutView::showLogo() {
    // Dark by the window colour, as the rest of the interface decides it.
    const bool dark = QApplication::palette(this).color(QPalette::Window).lightness() < 128;
    // An empty optional equals neither true nor false, so the call from the constructor always
    // loads a logo. Later calls go on only when the scheme has flipped, which spares reading the
    // file for every palette event.
    if (m_dark == dark)
        return;
    m_dark = dark;
    const QPixmap image =
        logoImage(dark ? m_resources.darkLogo : m_resources.lightLogo, devicePixelRatioF());
    m_logo->setPixmap(image);
    // The size is the pixel size divided by the ratio: 180 by 60 pixels at ratio 2 take up 90 by
    // 30 in the layout.
    m_logo->setFixedSize(image.deviceIndependentSize().toSize());
    // A hidden label takes no room in the layout, so a missing logo leaves no gap.
    m_logo->setHidden(image.isNull());
    fit();
}

void AboutView::openLicenses() const {
    const QStringList& folders = m_resources.licenseFolders;
    // first() below needs at least one entry; with an empty list the button does nothing.
    if (folders.isEmpty())
        return;
    // When none exists yet, the first is handed over and the desktop says what it makes of it.
    const auto found = std::find_if(folders.begin(), folders.end(), [](const QString& folder) {
        return QFileInfo(folder).isDir();
    });
    m_resources.open(QUrl::fromLocalFile(found != folders.end() ? *found : folders.first()));
}

void AboutView::fit() {
    QLayout* column = layout();
    if (!column)
        return;
    // Applies pending changes first, since the size hints could otherwise still belong to the old
    // text or logo.
    column->activate();
    // The version label wraps its words, so the height needed depends on the width and is asked
    // for at exactly windowWidth.
    setFixedHeight(column->hasHeightForWidth() ? column->totalHeightForWidth(windowWidth)
                                               : column->totalSizeHint().height());
}
