#pragma once

#include <QColor>
#include <QIcon>
#include <QWidget>

// The application's mark, drawn in one colour (red while recording, the accent otherwise).
class VoiceGlyph : public QWidget {
    Q_OBJECT
public:
    explicit VoiceGlyph(QWidget* parent = nullptr);

    void setColor(const QColor& color);
    QColor color() const { return m_color; }

    // The mark as an icon tinted with `color`, e.g. for the tray.
    static QIcon tinted(const QColor& color, int height = 32);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
};
