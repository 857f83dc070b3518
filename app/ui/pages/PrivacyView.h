#pragma once

#include "ui/views/Documents.h"

#include <QPointer>
#include <QWidget>

class QCheckBox;
class QLabel;
class QMessageBox;
class QPushButton;
class SectionBox;
class Studio;

// The privacy page: whether dictations are kept in the history, what is kept and for how long,
// the privacy policy, erasing everything stored, then the system permissions.
class PrivacyView : public QWidget {
    Q_OBJECT
public:
    PrivacyView(Studio& studio, Documents documents, QWidget* parent = nullptr);

    // The erase confirmation while it is open.
    QMessageBox* eraseConfirmation() const { return m_confirmation; }

private:
    void refresh();
    void confirmErase();

    Studio& m_studio;
    Documents m_documents;
    SectionBox* m_section;
    QCheckBox* m_history;
    QLabel* m_explanation;
    QPushButton* m_policy;
    QPushButton* m_erase;
    QPointer<QMessageBox> m_confirmation;
};
