#pragma once

#include <QObject>

// One instance per user session: the first one owns a name on the session bus; a later start
// asks it to come forward and ends.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QObject* parent = nullptr);

    // True when this process is the one instance (or there is no session bus to ask). The
    // objects that take calls are registered before: a caller that sees the name finds them.
    bool claim();
};
