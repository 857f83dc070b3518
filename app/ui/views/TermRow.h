#pragma once

#include "Term.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;
class Studio;

// One vocabulary term: its spelling, the misheard phrase it replaces, Edit and Delete.
class TermRow : public QWidget {
    Q_OBJECT
public:
    explicit TermRow(Studio& studio, QWidget* parent = nullptr);

    void setTerm(const Term& term);
    const Term& term() const { return m_term; }
    void refresh();

signals:
    void editRequested(const Term& term);
    void deleteRequested(const Term& term);

private:
    Studio& m_studio;
    Term m_term;
    QLabel* m_spelling;
    QLabel* m_heard;
    QPushButton* m_edit;
    QToolButton* m_delete;
};
