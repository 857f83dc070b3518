#pragma once

#include <QString>

#include <exception>

// Why an update check or installation stopped. The interface turns each into a sentence.
enum class UpdateFailure {
    network,         // no answer, a TLS failure or an HTTP error; detail says which
    insecure,        // an address that is not HTTPS
    foreignRedirect, // a redirect to another host
    malformedFeed,   // the feed is not a readable appcast
    noDownload,      // the release offers nothing for this kind of installation
    wrongLength,     // the file is not the size the feed announced
    badSignature,    // the file is not signed by the channel's key
    cannotSave,      // the file cannot be written or the installation replaced
    cannotOpen,      // no program on the desktop took the file or page
    cancelled,       // the user stopped it
};

struct UpdateError : std::exception {
    UpdateError(UpdateFailure why, QString what = {}) : failure(why), detail(std::move(what)) {}
    const char* what() const noexcept override { return "update failed"; }

    UpdateFailure failure;
    QString detail; // technical, in English; may be empty
};
