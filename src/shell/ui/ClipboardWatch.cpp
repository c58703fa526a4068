#include "shell/ui/ClipboardWatch.h"

#include "shell/ClipboardIntake.h"
#include "shell/X11ClipboardReader.h"
#include "shell/ui/CommentWindow.h"

#include <QClipboard>
#include <QGuiApplication>

#include <utility>

ClipboardWatch::ClipboardWatch(ClipboardIntake &intake, QClipboard &clipboard, CommentWindow *comment,
                               QObject *parent)
    : QObject(parent), m_intake(intake), m_clipboard(clipboard), m_comment(comment)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        // The display the toolkit's connection is on (DISPLAY); should a connection of the reader's own
        // fail, the toolkit reads as on other platforms.
        auto *reader = new X11ClipboardReader(this);
        if (reader->isConnected()) {
            m_reader = reader;
            connect(reader, &X11ClipboardReader::textRead, this, &ClipboardWatch::readText);
        } else {
            delete reader;
        }
    }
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
    m_heldBack.clear();
    if (m_reader && !m_clipboard.ownsClipboard()) {
        m_reader->read();
        return;
    }
    // The program's own copy is read at once; another's still being read is out of date.
    if (m_reader)
        m_reader->drop();
    m_reading = true;
    offer(m_clipboard.text(QClipboard::Clipboard));
    m_reading = false;
}

void ClipboardWatch::readText(const QString &text)
{
    // As with a change, a text that comes while one is being offered is not offered on top of it.
    if (!m_reading)
        offer(text);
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
