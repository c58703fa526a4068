#pragma once
// The settings windows' boxes answered by the test: every box is recorded ("<title>|<text>"), questions
// and password boxes take the next queued answer (No and "" when none is left), the colour and file
// pickers answer what the test set.
#include "settings/ui/SetupPrompts.h"

#include <QStringList>
#include <QUrl>

#include <deque>

struct ScriptedPrompts : SetupPrompts
{
    QStringList messages;
    QStringList questions;
    QStringList passwordPrompts;
    std::deque<bool> yesNo;
    std::deque<QString> passwords;
    std::optional<QColor> colour;
    QString program;
    bool programStarts = true;
    QStringList started;
    QList<QUrl> help;

    void message(QWidget *, const QString &text, const QString &title, Icon) override
    {
        messages.append(title + QLatin1Char('|') + text);
    }
    bool askYesNo(QWidget *, const QString &text, const QString &title) override
    {
        questions.append(title + QLatin1Char('|') + text);
        if (yesNo.empty())
            return false;
        const bool answer = yesNo.front();
        yesNo.pop_front();
        return answer;
    }
    QString askPassword(QWidget *, const QString &prompt, const QString &title) override
    {
        passwordPrompts.append(title + QLatin1Char('|') + prompt);
        if (passwords.empty())
            return {};
        const QString answer = passwords.front();
        passwords.pop_front();
        return answer;
    }
    std::optional<QColor> chooseColour(QWidget *, const QColor &) override { return colour; }
    QString chooseProgram(QWidget *, const QString &) override { return program; }
    bool startProgram(const QString &path) override
    {
        started.append(path);
        return programStarts;
    }
    void openHelp(const QUrl &url) override { help.append(url); }
    // The texts of the message boxes, without their titles.
    QStringList texts() const
    {
        QStringList t;
        for (const QString &m : messages)
            t.append(m.section(QLatin1Char('|'), 1));
        return t;
    }
};
