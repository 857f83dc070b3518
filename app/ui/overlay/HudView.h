#pragma once

#include <QWidget>

class LevelBars;
class QLabel;
class QToolButton;
class Spinner;
class VoiceGlyph;

// The overlay's content: what a dictation is doing right now, and a button that cancels it or
// dismisses its last message.
class HudView : public QWidget {
    Q_OBJECT
public:
    enum class Mode { recording, processing, idle };
    struct State {
        Mode mode = Mode::idle;
        QString text; // the phase name, or the last message when idle
        double meter = 0;
        double elapsed = 0;
        bool operator==(const State&) const = default;
    };

    explicit HudView(QWidget* parent = nullptr);

    void setState(const State& state);
    State state() const { return m_state; }
    // What assistive technology and the tooltip call the close button.
    void setCloseLabel(const QString& label);
    void setReduceMotion(bool reduce);
    bool reduceMotion() const;
    // An opaque capsule, for high contrast.
    void setOpaque(bool opaque);
    bool opaque() const { return m_opaque; }

signals:
    void cancelRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    State m_state;
    bool m_opaque = false;
    VoiceGlyph* m_glyph;
    Spinner* m_spinner;
    QLabel* m_text;
    LevelBars* m_bars;
    QToolButton* m_close;
};
