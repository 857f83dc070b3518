// A small Qt application that insertion tests type into. It reads commands on stdin, one per
// line, and reports its state on stdout as one compact JSON object per line:
//   focus <line|text|password>          give that field the keyboard focus
//   set <field> <text>                  replace the field's contents
//   select <field> <start> <length>     select part of a field (UTF-16 units)
//   limit line <length>                 the line edit's maximum length
//   readonly line <0|1>                 make the line edit read-only or editable again
//   selected line                       report the line edit's selected text
//   clipboard | primary                 report what the X selection holds
//   maximize                            maximize the window; {"maximized":true} once it is
// Reports: {"ready":<window id>} once shown, {"focus":"<field>"} when a field gains the focus,
// {"readonly":"<0|1>"} once the line edit is so, and {"line":…,"text":…,"password":…} after
// every change.
#include <QApplication>
#include <QClipboard>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

namespace {

void report(const QJsonObject& object) {
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

class Target : public QWidget {
public:
    Target() {
        auto* layout = new QVBoxLayout(this);
        m_line.setObjectName("line");
        m_text.setObjectName("text");
        m_text.setAcceptRichText(false);
        m_password.setObjectName("password");
        m_password.setEchoMode(QLineEdit::Password);
        layout->addWidget(&m_line);
        layout->addWidget(&m_text);
        layout->addWidget(&m_password);
        setWindowTitle("Parlino Qt target");

        connect(&m_line, &QLineEdit::textChanged, this, &Target::reportFields);
        connect(&m_text, &QTextEdit::textChanged, this, &Target::reportFields);
        connect(&m_password, &QLineEdit::textChanged, this, &Target::reportFields);
        connect(qApp, &QApplication::focusChanged, this, &Target::reportFocus);
        connect(&m_input, &QSocketNotifier::activated, this, &Target::readCommands);
    }

protected:
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::WindowStateChange && isMaximized())
            report({{"maximized", true}});
        QWidget::changeEvent(event);
    }

private:
    QWidget* field(const QString& name) {
        for (QWidget* widget : {static_cast<QWidget*>(&m_line), static_cast<QWidget*>(&m_text),
                                static_cast<QWidget*>(&m_password)})
            if (widget->objectName() == name)
                return widget;
        return nullptr;
    }

    void reportFields() {
        report({{"line", m_line.text()},
                {"text", m_text.toPlainText()},
                {"password", m_password.text()}});
    }

    void reportFocus(QWidget*, QWidget* now) {
        if (now && field(now->objectName()))
            report({{"focus", now->objectName()}});
    }

    void readCommands() {
        char buffer[4096];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            QApplication::quit();
            return;
        }
        m_pending += QByteArray(buffer, got);
        qsizetype end;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            run(QString::fromUtf8(m_pending.left(end)));
            m_pending.remove(0, end + 1);
        }
    }

    void run(const QString& command) {
        const QStringList words = command.split(' ');
        const QString verb = words.value(0);
        QWidget* widget = field(words.value(1));
        if (verb == "focus" && widget) {
            activateWindow();
            widget->setFocus(Qt::OtherFocusReason);
            // Already focused: no change will be reported.
            if (QApplication::focusWidget() == widget)
                reportFocus(nullptr, widget);
        } else if (verb == "set" && widget) {
            const QString text = command.section(' ', 2);
            if (widget == &m_text)
                m_text.setPlainText(text);
            else
                static_cast<QLineEdit*>(widget)->setText(text);
        } else if (verb == "select" && widget) {
            const int start = words.value(2).toInt(), length = words.value(3).toInt();
            if (widget == &m_text) {
                QTextCursor cursor = m_text.textCursor();
                cursor.setPosition(start);
                cursor.setPosition(start + length, QTextCursor::KeepAnchor);
                m_text.setTextCursor(cursor);
            } else {
                static_cast<QLineEdit*>(widget)->setSelection(start, length);
            }
        } else if (verb == "maximize") {
            showMaximized();
        } else if (verb == "limit" && widget == &m_line) {
            m_line.setMaxLength(words.value(2).toInt());
        } else if (verb == "readonly" && widget == &m_line) {
            m_line.setReadOnly(words.value(2) == "1");
            report({{"readonly", m_line.isReadOnly() ? "1" : "0"}});
        } else if (verb == "selected" && widget == &m_line) {
            report({{"selected", m_line.selectedText()}});
        } else if (verb == "clipboard" || verb == "primary") {
            const auto mode = verb == "clipboard" ? QClipboard::Clipboard : QClipboard::Selection;
            report({{verb, QApplication::clipboard()->text(mode)}});
        }
    }

    QLineEdit m_line;
    QTextEdit m_text;
    QLineEdit m_password;
    QSocketNotifier m_input{STDIN_FILENO, QSocketNotifier::Read};
    QByteArray m_pending;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Target target;
    target.resize(400, 300);
    target.show();
    report({{"ready", QString::number(target.winId())}});
    return app.exec();
}
