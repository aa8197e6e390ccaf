#pragma once
// The one way the program shows a message box. Tests install a MessageScript,
// which records every message and answers questions instead of a person.

#include <QList>
#include <QString>
#include <functional>

namespace dalu {

class Messages {
public:
    enum class Kind { Info, Warn, Error, Ask };

    static void info(const QString& text);
    static void warn(const QString& text);
    static void error(const QString& text);
    // Yes / No question; true for Yes.
    static bool ask(const QString& text);

    // The deletion question: "Confirmez la Suppression ?  " and the row's name,
    // asked twice; true only when both answers are Yes (a No asks no more).
    static bool confirmTwice(const QString& name);
    static QString deleteQuestion(const QString& name);
};

// While one exists, messages are recorded rather than shown and questions take
// their answers from the queue, in order. A question with no answer left is a
// fault in the test and aborts it.
class MessageScript {
public:
    struct Asked {
        Messages::Kind kind;
        QString text;
        bool operator==(const Asked&) const = default;
    };

    explicit MessageScript(QList<bool> answers = {});
    ~MessageScript();
    MessageScript(const MessageScript&) = delete;
    MessageScript& operator=(const MessageScript&) = delete;

    void answer(bool yes) { answers_.append(yes); }
    // Runs while a question is up, before it is answered (another
    // workstation acting while the user reads it).
    void whileAsking(std::function<void(const QString& question)> act) {
        whileAsking_ = std::move(act);
    }
    const QList<Asked>& asked() const { return asked_; }
    QStringList texts() const;
    qsizetype answersLeft() const { return answers_.size(); }

private:
    friend class Messages;
    bool record(Messages::Kind kind, const QString& text);

    QList<bool> answers_;
    QList<Asked> asked_;
    std::function<void(const QString&)> whileAsking_;
    MessageScript* previous_;
};

} // namespace dalu
