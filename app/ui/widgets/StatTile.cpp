/*
 * Stacks a symbol, a large value and a dimmed label on a rounded panel. Each setter rebuilds the
 * accessible name from both texts, so they can be called in either order with the same result.
 */
#include "ui/widgets/StatTile.h"

#include "ui/widgets/PageStyle.h"

#include <QLabel>
#include <QVBoxLayout>

StatTile::StatTile(Symbol symbol, QWidget* parent)
    : RoundedPanel(QPalette::WindowText, 0.06, 16, parent), m_value(new QLabel(this)),
      m_label(new QLabel(this)) {
    m_value->setObjectName(QStringLiteral("tileValue"));
    m_value->setFont(PageStyle::font(this, PageStyle::TextStyle::largeValue));
    // Without this the label would guess the format, and a value containing markup could be shown
    // as rich text.
    m_value->setTextFormat(Qt::PlainText);
    m_label->setObjectName(QStringLiteral("tileLabel"));
    m_label->setFont(PageStyle::font(this, PageStyle::TextStyle::callout));
    PageStyle::makeSecondary(m_label);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(9);
    column->addWidget(new SymbolView(symbol, 20, QPalette::Highlight, this));
    column->addWidget(m_value);
    column->addWidget(m_label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
}

void StatTile::setValue(const QString& value) {
    m_value->setText(value);
    // With the label "Words" and the value "12", assistive technology gets "Words: 12".
    setAccessibleName(m_label->text() + QStringLiteral(": ") + value);
}

void StatTile::setLabel(const QString& label) {
    m_label->setText(label);
    setAccessibleName(label + QStringLiteral(": ") + m_value->text());
}

QString StatTile::value() const {
    return m_value->text();
}
