#pragma once

#include "Style.h"
#include "ui/widgets/SectionBox.h"

#include <QMap>

class QCheckBox;
class QCompleter;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class StyleCombo;
class Studio;

// The style-by-application card: the stored rules in identifier order, a row that adds or
// replaces a rule, and the switch for Gmail in a browser.
class StyleRules : public SectionBox {
    Q_OBJECT
public:
    explicit StyleRules(Studio& studio, QWidget* parent = nullptr);

    // An identifier a rule can be saved for: not empty and no whitespace anywhere. Linux
    // application ids often have no dot ("code", "XTerm").
    static bool acceptable(const QString& identifier);
    // Forgets the rule being typed: empty identifier, Standard style.
    void resetDraft();

private:
    void refresh();
    void showRules();
    void save();
    void showValidity();
    void showSuggestion();
    // The last control before this card in the focus chain that Tab can reach, if any.
    QWidget* focusableBefore() const;

    Studio& m_studio;
    QVBoxLayout* m_rows;
    QMap<QString, Style> m_shownRules;
    QString m_shownLanguage;
    QLineEdit* m_identifier;
    QCompleter* m_completer;
    StyleCombo* m_style;
    QPushButton* m_save;
    QToolButton* m_suggestion;
    QCheckBox* m_gmail;
    QLabel* m_gmailNote;
};
