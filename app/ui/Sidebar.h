#pragma once

#include "studio/Page.h"

#include <QWidget>

class QListWidget;
class QToolButton;
class Studio;

// The page list in two groups, and the About button pinned below it. Choosing a row — by
// mouse, keyboard or assistive technology — shows its page.
class Sidebar : public QWidget {
    Q_OBJECT
public:
    explicit Sidebar(Studio& studio, QWidget* parent = nullptr);

    void retranslate();
    void select(Page page);

signals:
    void aboutRequested();

private:
    void choose();

    Studio& m_studio;
    QListWidget* m_list;
    QToolButton* m_about;
};
