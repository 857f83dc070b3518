/*
 * Shows whether two desktop permissions are granted and lets the user ask for them. The
 * constructor and each new permission revision go through reread(), which stores both answers from
 * the controller's permissions in two booleans and then calls refresh(). A change of preferences
 * calls refresh() alone, so the texts change without asking the desktop again. An Allow button
 * sends its request and then raises the revision, which leads back to reread() instead of changing
 * the row directly.
 */
#include "ui/views/PermissionView.h"

#include "studio/Studio.h"
#include "ui/widgets/PageStyle.h"
#include "ui/widgets/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

// One permission: its symbol and title, then either "Allowed" or the button asking for it.
class PermissionView::Row : public QWidget {
public:
    Row(Symbol symbol, const QString& name, QWidget* parent)
        : QWidget(parent), m_title(new QLabel(this)), m_allowed(new QWidget(this)),
          m_allowedText(new QLabel(m_allowed)), m_allow(new QPushButton(this)) {
        setObjectName(name);
        // The name passed in is a prefix: "microphonePermission" gives
        // "microphonePermissionAllowed" for the state and "microphonePermissionAllow" for the
        // button.
        m_allowed->setObjectName(name + QStringLiteral("Allowed"));
        m_allow->setObjectName(name + QStringLiteral("Allow"));
        PageStyle::makeSecondary(m_allowedText);

        auto* allowed = new QHBoxLayout(m_allowed);
        allowed->setContentsMargins(0, 0, 0, 0);
        allowed->setSpacing(6);
        allowed->addWidget(
            new SymbolView(Symbol::checkmarkCircle, 16, QPalette::PlaceholderText, m_allowed));
        allowed->addWidget(m_allowedText);

        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(new SymbolView(symbol, 18, QPalette::WindowText, this));
        row->addWidget(m_title);
        row->addStretch(1);
        row->addWidget(m_allowed);
        row->addWidget(m_allow);
    }

    // Fills both alternatives on each call and lets `granted` pick the visible one, so a later
    // switch needs no other state. The name hides QWidget::show() for calls made through Row.
    void show(const QString& title, const QString& allowed, const QString& allow, bool granted) {
        m_title->setText(title);
        m_allowedText->setText(allowed);
        // Both rows use the same short texts, so the title is put in front for screen readers, as
        // in "Microphone: Allowed".
        m_allowed->setAccessibleName(title + QStringLiteral(": ") + allowed);
        m_allow->setText(allow);
        m_allow->setAccessibleName(title + QStringLiteral(": ") + allow);
        m_allowed->setVisible(granted);
        m_allow->setVisible(!granted);
    }

    void onAllow(const std::function<void()>& request) {
        // The row is the connection's context, so the handler goes away with it. The connection
        // holds its own copy of `request`; a second call would add a handler, not replace the
        // first.
        connect(m_allow, &QPushButton::clicked, this, request);
    }

private:
    QLabel* m_title;
    // Must stay declared before m_allowedText: members are initialised in declaration order, and
    // that label is created with this widget as its parent.
    QWidget* m_allowed;
    QLabel* m_allowedText;
    QPushButton* m_allow;
};

// The heading starts empty and the labels have no text; the reread() at the end of the constructor
// supplies them.
PermissionView::PermissionView(Studio& studio, QWidget* parent)
    : SectionBox(QString(), parent), m_studio(studio),
      m_microphone(new Row(Symbol::microphone, QStringLiteral("microphonePermission"), this)),
      m_accessibility(
          new Row(Symbol::accessibility, QStringLiteral("accessibilityPermission"), this)),
      m_explanation(new QLabel(this)) {
    setObjectName(QStringLiteral("permissionView"));
    m_explanation->setObjectName(QStringLiteral("permissionExplanation"));
    m_explanation->setWordWrap(true);
    m_explanation->setFont(PageStyle::font(this, PageStyle::TextStyle::callout));
    PageStyle::makeSecondary(m_explanation);
    body()->addWidget(m_microphone);
    body()->addWidget(m_accessibility);
    body()->addWidget(m_explanation);

    // Each request ends with a new revision, so every view showing the permissions reads them
    // again, this one included.
    const auto requested = [this] {
        m_studio.setPermissionRevision(m_studio.permissionRevision() + 1);
    };
    // `requested` is captured by value because the local lambda is gone once the constructor
    // returns, long before a click.
    m_microphone->onAllow([this, requested] {
        m_studio.permissions().requestMicrophone();
        requested();
    });
    m_accessibility->onAllow([this, requested] {
        m_studio.permissions().requestAccessibility();
        requested();
    });

    connect(&m_studio, &Studio::permissionRevisionChanged, this, &PermissionView::reread);
    connect(&m_studio, &Studio::prefsChanged, this, &PermissionView::refresh);
    reread();
}

// Both answers are stored before refresh() runs, since it reads the members and not the
// permissions.
void PermissionView::reread() {
    const Permissions& permissions = m_studio.permissions();
    m_microphoneGranted = permissions.microphoneAuthorized();
    m_accessibilityGranted = permissions.accessibilityEnabled();
    refresh();
}

void PermissionView::refresh() {
    setHeading(m_studio.text("System permissions", "Systémová oprávnění"));
    const QString allowed = m_studio.text("Allowed", "Povoleno");
    const QString allow = m_studio.text("Allow", "Povolit");
    m_microphone->show(m_studio.text("Microphone", "Mikrofon"), allowed, allow,
                       m_microphoneGranted);
    m_accessibility->show(m_studio.text("Accessibility", "Zpřístupnění"), allowed, allow,
                          m_accessibilityGranted);
    m_explanation->setText(
        m_studio.text("Recording requires microphone access. Accessibility enables direct "
                      "insertion into supported fields. Otherwise, the result goes to your "
                      "clipboard.",
                      "Mikrofon je nutný pro nahrávání. Zpřístupnění dovolí přímé vložení do "
                      "podporovaných polí. Jinak výsledek získáte ve schránce."));
}
