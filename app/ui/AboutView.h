#pragma once

#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;
class Studio;

// The About window: the application's mark, name and version, the maker's logo and web site,
// and the folder of the licences of the libraries the application uses.
class AboutView : public QWidget {
    Q_OBJECT
public:
    using Opener = std::function<bool(const QUrl&)>;

    // What the window shows and opens from outside the program.
    struct Resources {
        QString lightLogo;
        QString darkLogo;
        // Where the licences may be; the first that exists is opened.
        QStringList licenseFolders;
        Opener open;
    };
    // The logos built into the program, share/parlino/licenses beside the executable's folder
    // (in the build tree too), then under every XDG data directory, opened by the desktop.
    static Resources installed();

    explicit AboutView(const Studio& studio, Resources resources = installed(),
                       QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;

private:
    void retranslate();
    void showLogo();
    void openLicenses() const;
    void fit();

    const Studio& m_studio;
    Resources m_resources;
    QLabel* m_version;
    QLabel* m_logo;
    QToolButton* m_website;
    QPushButton* m_licenses;
    std::optional<bool> m_dark; // the scheme the logo was chosen for
};
