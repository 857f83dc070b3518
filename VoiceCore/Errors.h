#pragma once

#include <QString>

#include <stdexcept>

// A task was cancelled by its owner; never a provider failure.
class Cancelled : public std::exception {
public:
    const char* what() const noexcept override { return "cancelled"; }
};

// A base for errors that carry a sentence for a developer; never shown to the user as is.
class DetailedError : public std::runtime_error {
public:
    explicit DetailedError(const QString& detail) : std::runtime_error(detail.toStdString()) {}
    QString detail() const { return QString::fromStdString(what()); }
};

// A file could not be read or written (permission, I/O, a missing directory).
class FileError : public DetailedError {
public:
    using DetailedError::DetailedError;
};

// Stored or received JSON did not have the expected form.
class DecodingError : public DetailedError {
public:
    using DetailedError::DetailedError;
};

// A value could not be written as JSON (a number that is not finite).
class EncodingError : public DetailedError {
public:
    using DetailedError::DetailedError;
};
