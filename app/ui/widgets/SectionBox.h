#pragma once

#include <QFrame>

class QLabel;
class QVBoxLayout;

// The titled card in which every page groups its controls.
class SectionBox : public QFrame {
    Q_OBJECT
public:
    explicit SectionBox(const QString& heading = {}, QWidget* parent = nullptr);

    void setHeading(const QString& heading);
    QString heading() const;
    // The card's body: add widgets and layouts here.
    QVBoxLayout* body() const { return m_body; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_heading;
    QVBoxLayout* m_body;
};
