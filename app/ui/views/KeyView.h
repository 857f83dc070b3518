#pragma once

#include <QWidget>

class Studio;

// One key card per provider, in the catalogue's order.
class KeyView : public QWidget {
    Q_OBJECT
public:
    explicit KeyView(Studio& studio, QWidget* parent = nullptr);
};
