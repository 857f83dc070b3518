#pragma once

#include "HistorySearch.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

class LazyColumn;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class Studio;

// The history page: search the saved transcripts, copy, edit again or delete one, or delete
// them all after a confirmation. Cards are made only as they scroll into view.
class HistoryView : public QWidget {
    Q_OBJECT
public:
    explicit HistoryView(Studio& studio, QWidget* parent = nullptr);

    LazyColumn* cards() const { return m_cards; }
    // The confirmation of Delete all while it is open.
    QMessageBox* confirmation() const { return m_confirmation; }

protected:
    // The search lives only while the page is on screen.
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void filter();
    void retranslate();
    void confirmDeleteAll();

    Studio& m_studio;
    HistorySearch m_search;
    QList<qsizetype> m_shown; // positions in the controller's entries
    QLineEdit* m_field;
    QPushButton* m_deleteAll;
    QLabel* m_count;
    QWidget* m_empty;
    QLabel* m_emptyTitle;
    QTimer* m_preparing;
    LazyColumn* m_cards;
    QPointer<QMessageBox> m_confirmation;
    bool m_leftPage = false;
    QString m_language; // of the texts the last search put on the page
};
