#pragma once

#include "platform/linux/audio/AudioCapture.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>

// A recorder whose folder lives in a fresh temporary directory (it reads TMPDIR when built).
struct CaptureFixture {
    QTemporaryDir temp;
    std::unique_ptr<AudioCapture> capture;

    CaptureFixture() {
        qputenv("TMPDIR", QFile::encodeName(temp.path()));
        capture = std::make_unique<AudioCapture>();
        qunsetenv("TMPDIR");
    }

    QString folder() const { return capture->directory(); }

    QStringList files() const {
        return QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                        QDir::NoDotAndDotDot);
    }
};
