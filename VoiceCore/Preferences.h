#pragma once

#include "AIProvider.h"
#include "Style.h"
#include "Term.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The whole persisted configuration of the application.
struct Preferences {
    QString language = defaultLanguage(systemLanguages());
    QString appearance = QStringLiteral("system");
    Style style = Style::standard;
    QString custom;
    QString speechModel = QStringLiteral("gpt-transcribe");
    QString textModel = QStringLiteral("gpt-4.1-mini");
    std::optional<AIProvider> speechProvider;
    std::optional<AIProvider> editingProvider;
    std::optional<bool> enhancement;
    std::optional<ShortcutMode> shortcutMode;
    std::optional<double> doubleTapInterval;
    std::optional<bool> soundFeedback;
    std::optional<bool> haptics;
    std::optional<bool> autoInsert;
    std::optional<bool> copyOnEditFailure;
    std::optional<QString> deepgramLanguage;
    std::optional<bool> keepInMenuBar;
    std::optional<QString> microphone; // input device id (QAudioDevice::id()); absent: the default
    // The compatible server: its base address with the path prefix (e.g.
    // "http://127.0.0.1:8080/v1/") and the model names typed for it, used as they are.
    std::optional<QString> customURL;
    std::optional<QString> customSpeechModel;
    std::optional<QString> customTextModel;
    bool hold = true;
    quint32 keyCode = 49;     // Space
    quint32 modifiers = 2048; // Option, i.e. Alt
    QString shortcutName = QStringLiteral("Alt+Space");
    bool history = true;
    bool onboarded = false;
    QMap<QString, Style> rules = defaultRules();
    bool gmail = false;
    QList<Term> terms;
    // The keys of a newer version's file that this version does not know (never one of the
    // above), written back as they were read.
    QJsonObject unknownKeys;

    bool operator==(const Preferences&) const = default;

    // "cs" when the most preferred language is Czech (any region), otherwise "en".
    static QString defaultLanguage(const QStringList& preferredLanguages);
    static QStringList systemLanguages();
    static QMap<QString, Style> defaultRules();
    // A record with every default, its language taken from the given list.
    static Preferences withLanguages(const QStringList& preferredLanguages);

    // The effective values of the optional fields, read alike everywhere.
    bool enhancementOn() const { return enhancement.value_or(true); }
    ShortcutMode mode() const;
    double tapInterval() const; // clamped to 0.2…0.8 s
    bool soundsOn() const { return soundFeedback.value_or(false); }
    bool hapticsOn() const { return haptics.value_or(false); }
    bool autoInsertOn() const { return autoInsert.value_or(true); }
    bool copiesOnEditFailure() const { return copyOnEditFailure.value_or(false); }
    QString deepgramLanguageOrAuto() const {
        return deepgramLanguage.value_or(QStringLiteral("auto"));
    }
    bool keepsInMenuBar() const { return keepInMenuBar.value_or(true); }
    AIProvider speechProviderOrDefault() const {
        return speechProvider.value_or(AIProvider::openai);
    }
    AIProvider editingProviderOrDefault() const {
        return editingProvider.value_or(AIProvider::openai);
    }
    // The models a dictation uses: the compatible server's typed names while it is the provider,
    // otherwise `speechModel` and `textModel`.
    QString speechModelInUse() const;
    QString textModelInUse() const;
};
