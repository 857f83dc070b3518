#pragma once

#include <QWidget>

class SectionBox;
class Studio;

// The AI providers page: the processing choices in one card, then the provider keys.
class ModelsView : public QWidget {
    Q_OBJECT
public:
    explicit ModelsView(Studio& studio, QWidget* parent = nullptr);

private:
    void retranslate();

    Studio& m_studio;
    SectionBox* m_processing;
};
