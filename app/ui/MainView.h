#pragma once

#include "studio/Page.h"
#include "ui/views/Documents.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class Guide;
class QLabel;
class QToolButton;
class QVBoxLayout;
class Sidebar;
class Studio;

// The main window: the page list on the left; on the right the selected page under its title and
// the status area: a standing warning while stored data cannot be read, over the controller's
// latest message. Pages are made the first time they are shown.
class MainView : public QWidget {
    Q_OBJECT
public:
    // The pages open the documents the application installed.
    explicit MainView(Studio& studio, QWidget* parent = nullptr);
    MainView(Studio& studio, Documents documents, QWidget* parent = nullptr);

    // The content of a page, made now if it was not yet; null for a page with no content.
    QWidget* pageWidget(Page page);
    // The setup guide while it is open.
    Guide* guide() const;

signals:
    void aboutRequested();
    // The setup guide is presented, at its first step: the window came on screen before setup
    // was done, or a page asked for it.
    void guideRequested();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showGuide();
    void retranslate();
    void showPage();
    void showMessage();
    void showStorageWarning();

    Studio& m_studio;
    Documents m_documents;
    Sidebar* m_sidebar;
    QLabel* m_title;
    QWidget* m_pages;
    QVBoxLayout* m_pageStack;
    QHash<Page, QWidget*> m_pageWidgets;
    QWidget* m_status;
    QWidget* m_warningRow;
    QLabel* m_warningText;
    QWidget* m_messageRow;
    QLabel* m_statusText;
    QToolButton* m_dismiss;
    QString m_appearance;
    QPointer<Guide> m_guide;
    bool m_guidePending = false; // opens once the window is on screen
};
