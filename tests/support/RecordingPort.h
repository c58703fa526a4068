#pragma once
// A window port for tests: it stands for a main window that is there, records every call the program's
// parts make on it, and answers questions as the test sets. Base is the port (WindowPort) or a
// widening of it (the grid's GridHost), so one recorder serves every layer's tests.

#include "common/WindowPort.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <memory>

template<class Base = WindowPort>
struct RecordingPort : Base
{
    // ---- Notices ----
    bool window = true;    // what hasWindow() answers
    QStringList statuses;  // every status text, in order
    QStringList sounds;    // "<name>x<loops>"
    int soundStops = 0;
    QStringList messages;  // plain message boxes
    QList<Notices::MessageIcon> messageIcons; // the icon of each message box (Information for a plain one)
    struct Balloon
    {
        QString text;
        QString title;
        int icon;
    };
    QList<Balloon> balloons;
    QStringList feedback;  // the feedback window's status texts
    QString clipboard;
    int clipboardWrites = 0;

    bool hasWindow() const override { return window; }
    void setStatus(const QString &text) override
    {
        Base::setStatus(text);
        statuses.append(text);
        if (whileStatus)
            whileStatus(text);
    }
    void playSound(const QString &name, int loops) override
    {
        sounds.append(name + QLatin1Char('x') + QString::number(loops));
    }
    void stopSound() override { ++soundStops; }
    QStringList messageTitles; // the title asked for with each message box ("" for the program's name)
    void message(const QString &text, Notices::MessageIcon icon, const QString &title) override
    {
        message(text);
        messageTitles.last() = title;
        messageIcons.last() = icon;
    }
    void message(const QString &text) override
    {
        messages.append(text);
        messageIcons.append(Notices::MessageIcon::Information);
        messageTitles.append(QString());
        if (whileAsking)
            whileAsking();
    }
    void showBalloon(const QString &text, const QString &title, int icon) override
    {
        balloons.append({text, title, icon});
    }
    void setFeedbackStatus(const QString &text) override { feedback.append(text); }
    void setClipboardText(const QString &text) override
    {
        clipboard = text;
        ++clipboardWrites;
    }

    // ---- The item-number box ----
    QString numBox;
    QString itemNumBox() const override { return numBox; }
    void setItemNumBox(const QString &text) override { numBox = text; }

    // ---- Browsers ----
    bool browserOpens = true;    // the program's own browser window can be opened
    bool altBrowserStarts = true;
    int views = 0;               // item pages viewed
    QStringList browser;         // addresses opened in the program's browser window
    QStringList altBrowser;      // program, address, ...
    bool viewItemPage() override
    {
        ++views;
        return true;
    }
    bool openAltBrowser(const QString &program, const QString &url) override
    {
        altBrowser << program << url;
        return altBrowserStarts;
    }
    bool openBrowserWindow(const QString &url) override
    {
        if (browserOpens)
            browser.append(url);
        return browserOpens;
    }

    // ---- Questions ----
    bool answerYes = true;             // what every yes/no and OK/Cancel question is answered (OK for yes)
    QString inputAnswer;               // what every input box is answered
    std::function<void()> whileAsking; // runs while a box is open (the event loop runs under it)
    std::function<void(const QString &)> whileStatus; // runs as each status text is set
    QStringList questions;             // "<title>|<text>"
    QList<Questions::OkCancelIcon> okCancelIcons; // the icon of each OK/Cancel question, in order
    QStringList inputs;                // "<title>|<prompt>|<preset>"
    int shift = 0;                     // keyShift()
    QStringList comments;              // items the comment window was opened for
    QString problem;                   // the problem report's text
    bool visible = true;               // the main window is shown
    QList<bool> visibility;            // every change of it, in order
    QStringList timedShown;            // texts of the timed message boxes, in order
    int timedOpen = 0;                 // timed message boxes still open
    int timedClosed = 0;
    int topmostChanges = 0;

    bool askYesNo(const QString &text, const QString &title) override { return ask(text, title); }
    bool askOkCancel(const QString &text, const QString &title, Questions::OkCancelIcon icon) override
    {
        okCancelIcons.append(icon);
        return ask(text, title);
    }
    bool ask(const QString &text, const QString &title)
    {
        questions.append(title + QLatin1Char('|') + text);
        if (whileAsking)
            whileAsking();
        return answerYes;
    }
    QString inputBox(const QString &prompt, const QString &title, const QString &preset) override
    {
        inputs.append(title + QLatin1Char('|') + prompt + QLatin1Char('|') + preset);
        if (whileAsking)
            whileAsking();
        return inputAnswer;
    }
    void setTopmost(bool) override { ++topmostChanges; }
    int keyShift() const override { return shift; }
    void addComment(const QString &itemNumber) override { comments.append(itemNumber); }
    QCoro::Task<QString> problemReport() override { co_return problem; }
    bool mainWindowVisible() const override { return visible; }
    void setMainWindowVisible(bool on) override
    {
        visible = on;
        visibility.append(on);
    }

    // A timed box that counts itself open until it goes; it answers nothing.
    struct Box : TimedMessage
    {
        RecordingPort &port;
        explicit Box(RecordingPort &p) : port(p) { ++port.timedOpen; }
        ~Box() override
        {
            --port.timedOpen;
            ++port.timedClosed;
        }
        bool MsgBoxOK() const override { return false; }
        bool MsgBoxCancel() const override { return false; }
    };
    std::unique_ptr<TimedMessage> DisplayMsg(const QString &Msg, bool, int, int, bool) override
    {
        timedShown.append(Msg);
        return std::make_unique<Box>(*this);
    }
};
