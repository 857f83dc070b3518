#pragma once

#include <QString>
#include <QUuid>

// One vocabulary entry: a spelling, and optionally the phrase it replaces.
struct Term {
    QUuid id;
    QString spelling;
    QString heard; // empty: the term gives a spelling and replaces nothing

    Term() = default;
    Term(QString spelling_, QString heard_)
        : id(QUuid::createUuid()), spelling(std::move(spelling_)), heard(std::move(heard_)) {}

    bool operator==(const Term&) const = default;
};
