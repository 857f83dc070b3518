#pragma once

#include <QWidget>

class ClampedText;
class QLabel;
class QPushButton;
class SectionBox;
class StatTile;
class Studio;

// The overview page: a welcome with the one next step, the figures of the saved history and
// the newest saved transcript. It keeps no state of its own.
class Dashboard : public QWidget {
    Q_OBJECT
public:
    explicit Dashboard(Studio& studio, QWidget* parent = nullptr);

signals:
    // The setup guide should open (no key for the speech provider yet).
    void guideRequested();

private:
    QWidget* makeWelcome();
    QWidget* makeStatistics();
    SectionBox* makeLatest();
    void refresh();
    void act();

    Studio& m_studio;
    QLabel* m_subtitle = nullptr;
    QPushButton* m_action = nullptr;
    StatTile* m_dictations = nullptr;
    StatTile* m_words = nullptr;
    StatTile* m_saved = nullptr;
    QLabel* m_footnote = nullptr;
    SectionBox* m_latest = nullptr;
    ClampedText* m_latestText = nullptr;
    QPushButton* m_history = nullptr;
    QWidget* m_empty = nullptr;
    QLabel* m_emptyText = nullptr;
};
