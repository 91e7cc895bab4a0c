#pragma once

#include "UPrompter.h"

#include <QList>
#include <QQueue>
#include <QStringList>
#include <QVariant>

// Answers message boxes and file dialogs from a queue and records every text shown.
// Installs itself for its lifetime. Questions take a TPrompter::Answer from the queue,
// file dialogs a QString; an empty queue answers Cancel and the empty file name.
class ScriptedPrompter : public TPrompter
{
public:
    enum Kind { MessageBox, QuestionBox, OpenDialog, SaveDialog };
    struct Shown
    {
        Kind kind;
        QString text; // message text, or the dialog's title
        QString dir; // folder a file dialog opened in
        Icon icon;
    };

    ScriptedPrompter() { SetPrompter(this); }
    ~ScriptedPrompter() override { SetPrompter(nullptr); }

    ScriptedPrompter &answer(Answer a)
    {
        m_answers.enqueue(QVariant::fromValue(int(a)));
        return *this;
    }
    ScriptedPrompter &answerFile(const QString &file)
    {
        m_answers.enqueue(QVariant(file));
        return *this;
    }
    // A save dialog left with this file and this filter (1-based) chosen.
    ScriptedPrompter &answerFile(const QString &file, int filterIndex)
    {
        m_answers.enqueue(QVariant(QVariantList { file, filterIndex }));
        return *this;
    }

    void Message(const QString &text, Icon icon, const QString &) override
    {
        m_shown.append({ MessageBox, text, QString(), icon });
    }
    Answer Question(const QString &text, Buttons, Icon icon, const QString &) override
    {
        m_shown.append({ QuestionBox, text, QString(), icon });
        if (m_answers.isEmpty() || m_answers.head().typeId() != QMetaType::Int)
            return AnswerCancel;
        return Answer(m_answers.dequeue().toInt());
    }
    QString OpenFile(const QString &title, const QString &dir, const QString &) override
    {
        return file(OpenDialog, title, dir);
    }
    QString SaveFile(const QString &title, const QString &dir, const QString &) override
    {
        return file(SaveDialog, title, dir);
    }
    QString SaveFileFiltered(const QString &title, const QString &dir, const QString &, int *filterIndex) override
    {
        if (!m_answers.isEmpty() && m_answers.head().typeId() == QMetaType::QVariantList) {
            m_shown.append({ SaveDialog, title, dir, Information });
            const QVariantList a = m_answers.dequeue().toList();
            if (filterIndex)
                *filterIndex = a.value(1).toInt();
            return a.value(0).toString();
        }
        return file(SaveDialog, title, dir);
    }

    const QList<Shown> &shown() const { return m_shown; }
    QStringList texts() const
    {
        QStringList l;
        for (const Shown &s : m_shown)
            l << s.text;
        return l;
    }
    int pending() const { return int(m_answers.size()); }
    void clear()
    {
        m_shown.clear();
        m_answers.clear();
    }

private:
    QString file(Kind kind, const QString &title, const QString &dir)
    {
        m_shown.append({ kind, title, dir, Information });
        if (m_answers.isEmpty() || m_answers.head().typeId() != QMetaType::QString)
            return QString();
        return m_answers.dequeue().toString();
    }

    QList<Shown> m_shown;
    QQueue<QVariant> m_answers;
};
