#pragma once

#include <QUuid>
#include <QWidget>

#include <optional>

class LazyColumn;
class QLabel;
class QLineEdit;
class QPushButton;
class SectionBox;
class Studio;
struct Term;

// The vocabulary page: a form that adds a term or edits the chosen one, and the terms in the
// order they were added, each with Edit and Delete.
class VocabularyView : public QWidget {
    Q_OBJECT
public:
    explicit VocabularyView(Studio& studio, QWidget* parent = nullptr);

    LazyColumn* rows() const { return m_rows; }

protected:
    // A half-typed term and the editing end when the page is left.
    void hideEvent(QHideEvent* event) override;

private:
    void save();
    void edit(const Term& term);
    void remove(const Term& term);
    void resetForm();
    void showTerms();
    void retranslate();
    void showValidity();

    Studio& m_studio;
    std::optional<QUuid> m_editing;
    SectionBox* m_form;
    QLineEdit* m_spelling;
    QLineEdit* m_heard;
    QPushButton* m_save;
    QPushButton* m_cancel;
    QLabel* m_explanation;
    QWidget* m_list;
    LazyColumn* m_rows;
};
