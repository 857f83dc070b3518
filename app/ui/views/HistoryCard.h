#pragma once

#include "ui/widgets/SectionBox.h"

#include "Entry.h"

class QLabel;
class QPushButton;
class QToolButton;
class Studio;
class WrappedLabel;

// One saved transcript on the History page: when and in which style, the text, the original
// transcript behind a disclosure, and Copy, Reprocess and Delete.
class HistoryCard : public SectionBox {
    Q_OBJECT
public:
    explicit HistoryCard(Studio& studio, QWidget* parent = nullptr);

    void setEntry(const Entry& entry);
    const Entry& entry() const { return m_entry; }
    // Texts in the interface language, and whether Reprocess can run now.
    void refresh();

    // Editing again is possible when nothing runs and, if editing is needed, its key is there.
    static bool canReprocess(const Studio& studio);

private:
    void showOriginal(bool shown);
    void copy();
    void remove();

    Studio& m_studio;
    Entry m_entry;
    WrappedLabel* m_output;
    QToolButton* m_disclosure;
    WrappedLabel* m_original;
    QPushButton* m_copy;
    QPushButton* m_reprocess;
    QToolButton* m_delete;
};
