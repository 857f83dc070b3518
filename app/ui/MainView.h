#pragma once

#include "Page.h"

#include <QHash>
#include <QWidget>

class QLabel;
class QToolButton;
class Sidebar;
class Studio;

// The main window: the page list on the left; on the right the selected page under its title and
// the status line with the controller's latest message.
class MainView : public QWidget {
    Q_OBJECT
public:
    explicit MainView(Studio& studio, QWidget* parent = nullptr);

    // Puts the content of one page in place; pages without content show their title only.
    void setPageWidget(Page page, QWidget* widget);

signals:
    void aboutRequested();
    // The setup guide should be presented (the window came on screen before setup was done).
    void guideRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void retranslate();
    void showPage();
    void showMessage();

    Studio& m_studio;
    Sidebar* m_sidebar;
    QLabel* m_title;
    QWidget* m_pages;
    QHash<Page, QWidget*> m_pageWidgets;
    QWidget* m_status;
    QLabel* m_statusText;
    QToolButton* m_dismiss;
    QString m_appearance;
};
