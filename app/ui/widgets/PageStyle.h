#pragma once

#include <QFont>
#include <QString>

class QAbstractButton;
class QLabel;
class QVBoxLayout;
class QWidget;

// The few looks the pages share, built from the palette and font of the desktop so they follow
// light, dark and high-contrast schemes.
namespace PageStyle {

enum class TextStyle { body, callout, caption, headline, title, largeValue };
QFont font(const QWidget* widget, TextStyle style);

// Dimmed text for explanations and secondary values.
void makeSecondary(QWidget* widget);
// An accent-filled button for the one main action of a card.
void makeProminent(QAbstractButton* button);
// A button whose action deletes something.
void makeDestructive(QAbstractButton* button);
// Orange text for a problem the user should fix.
void makeWarning(QWidget* widget);
// A flat button that reads as a link.
void makeLink(QAbstractButton* button);

// The column every page stacks its cards in. Finish it with addStretch(): a page given more
// height than it needs keeps its cards together at the top.
QVBoxLayout* pageColumn(QWidget* page);

} // namespace PageStyle
