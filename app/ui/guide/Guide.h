#pragma once

#include <QDialog>

#include <array>

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class Studio;

// The four-step setup guide, a sheet over the main window: what Parlino does, the providers and
// the key, the permissions, a test dictation. Only its own buttons close it: "Set up later" and
// "Finish" both mark setup as done. Every opening starts at the first step.
class Guide : public QDialog {
    Q_OBJECT
public:
    static constexpr int steps = 4;

    explicit Guide(Studio& studio, QWidget* parent = nullptr);

    int step() const { return m_step; }

    // Neither Escape nor the window manager's close button dismisses the guide.
    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* makeHeader();
    QWidget* makeNavigation();
    void setStep(int step);
    void later();
    void forward();
    void refresh();

    Studio& m_studio;
    int m_step = 0;
    QProgressBar* m_progress;
    QScrollArea* m_scroll;
    QWidget* m_stack;
    std::array<QWidget*, steps> m_steps{};
    QLabel* m_message;
    QPushButton* m_later;
    QPushButton* m_back;
    QPushButton* m_continue;
};
