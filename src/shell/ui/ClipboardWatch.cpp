#include "shell/ui/ClipboardWatch.h"

#include "shell/ClipboardIntake.h"
#include "shell/ui/CommentWindow.h"

#include <QClipboard>

ClipboardWatch::ClipboardWatch(ClipboardIntake &intake, QClipboard &clipboard, CommentWindow *comment,
                               QObject *parent)
    : QObject(parent), m_intake(intake), m_clipboard(clipboard), m_comment(comment)
{
}

void ClipboardWatch::poll()
{
    // Emptying the clipboard announces a change of its own.
    if (m_polling)
        return;
    m_polling = true;
    if (!m_listening) {
        // The first poll comes with the first tick, once the list is loaded: from here on a change is
        // taken at once, and hand-overs held since the start go in.
        m_listening = true;
        connect(&m_clipboard, &QClipboard::dataChanged, this, &ClipboardWatch::poll);
        m_intake.open();
    }
    const QString text = m_clipboard.text(QClipboard::Clipboard);
    if (m_intake.take(text) == ClipboardIntake::Outcome::Taken) {
        m_clipboard.clear(QClipboard::Clipboard);
    } else if (m_comment && m_comment->CommentOpen() && !text.isEmpty()) {
        m_comment->appendCaptured(text);
        m_clipboard.clear(QClipboard::Clipboard);
    }
    m_polling = false;
}
