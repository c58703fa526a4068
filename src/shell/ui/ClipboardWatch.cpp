#include "shell/ui/ClipboardWatch.h"

#include "shell/ClipboardIntake.h"
#include "shell/ui/CommentWindow.h"

#include <QClipboard>

#include <utility>

ClipboardWatch::ClipboardWatch(ClipboardIntake &intake, QClipboard &clipboard, CommentWindow *comment,
                               QObject *parent)
    : QObject(parent), m_intake(intake), m_clipboard(clipboard), m_comment(comment)
{
}

void ClipboardWatch::tick()
{
    if (!m_listening) {
        // The first tick comes once the list is loaded: from here on a change is read at once, and
        // hand-overs held since the start go in.
        m_listening = true;
        connect(&m_clipboard, &QClipboard::dataChanged, this, &ClipboardWatch::read);
        m_intake.open();
        read();
        return;
    }
    // Any change since has been read and has replaced the held text: it is still what the clipboard holds.
    if (!m_heldBack.isEmpty())
        offer(std::exchange(m_heldBack, QString()));
}

void ClipboardWatch::read()
{
    // Emptying the clipboard announces a change of its own.
    if (m_reading)
        return;
    m_reading = true;
    m_heldBack.clear();
    offer(m_clipboard.text(QClipboard::Clipboard));
    m_reading = false;
}

void ClipboardWatch::offer(const QString &text)
{
    const bool reading = std::exchange(m_reading, true);
    const ClipboardIntake::Outcome outcome = m_intake.take(text);
    if (outcome == ClipboardIntake::Outcome::Taken) {
        m_clipboard.clear(QClipboard::Clipboard);
    } else if (m_comment && m_comment->CommentOpen() && !text.isEmpty()) {
        m_comment->appendCaptured(text);
        m_clipboard.clear(QClipboard::Clipboard);
    } else if (outcome == ClipboardIntake::Outcome::Later) {
        m_heldBack = text;
    }
    m_reading = reading;
}
