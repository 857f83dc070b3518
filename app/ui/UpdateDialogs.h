#pragma once

#include "platform/linux/update/UpdatePrompt.h"

#include <QPointer>

#include <functional>

class QDialog;

// The updater's windows: one at a time, each replacing the one before, in the interface
// language read when it opens.
class UpdateDialogs : public UpdatePrompt {
public:
    UpdateDialogs() = default;
    ~UpdateDialogs() override;

    // The controller exists after the updater; until it is given, texts are English.
    void setLanguage(std::function<QString()> language) { m_language = std::move(language); }

    void checking() override;
    void upToDate(const QString& current) override;
    void offer(const AppcastItem& item, const QString& current, bool asked,
               std::function<void(Answer)> answer) override;
    void downloading(qint64 received, qint64 total, std::function<void()> cancel) override;
    void replaced(const QString& version, std::function<void()> restart) override;
    void handedOver(const QString& version) override;
    void failed(UpdateFailure failure, const QString& detail) override;

    // The sentence for a failure, in the interface language.
    QString failureText(UpdateFailure failure) const;

private:
    QString text(const char* english, const char* czech) const;
    // `activate`: the person asked for what it shows, so it comes to the front with the focus.
    void show(QDialog* dialog, bool activate = true);
    void inform(const QString& heading, const QString& body, bool warning = false);

    std::function<QString()> m_language;
    QPointer<QDialog> m_current;
};
