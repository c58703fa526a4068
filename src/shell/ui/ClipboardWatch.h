#pragma once
#include <QObject>
#include <QString>

class ClipboardIntake;
class CommentWindow;
class QClipboard;
class X11ClipboardReader;

// The clipboard side of the intake: the clipboard's plain text goes to the intake when the clipboard
// changes, never on a timer. Reading a clipboard waits for the program that holds it to hand the text
// over, and one that never answers holds the reader until it gives up; read only on a change, such a
// program costs one read, not one every second. On X11 the text of another program's copy is read by an
// X11ClipboardReader, off the main thread, and offered when it comes (a copy made meanwhile overtakes it:
// only the latest copy's text is offered); the toolkit's own reading would hold the main thread for as
// long as the owner keeps it waiting. The program's own copies, and every copy on other platforms, are
// read through the toolkit at once, as they cost no wait there. Nothing is offered before the window's first
// tick (the list is loaded by then), which reads the clipboard once. What the intake takes is removed
// from the clipboard, so it is never taken twice; a copied number it leaves while a download runs is
// offered again once the download has ended, on a tick, from the text already read. While the comment
// window is open, whatever text is left is appended to the note and removed as well.
class ClipboardWatch : public QObject
{
    Q_OBJECT
public:
    ClipboardWatch(ClipboardIntake &intake, QClipboard &clipboard, CommentWindow *comment = nullptr,
                   QObject *parent = nullptr);

    // The window's one-second tick.
    void tick();

private:
    void read();
    void readText(const QString &text);
    void offer(const QString &text);

    ClipboardIntake &m_intake;
    QClipboard &m_clipboard;
    CommentWindow *m_comment;
    X11ClipboardReader *m_reader = nullptr; // on X11: another program's copies
    bool m_reading = false;
    bool m_listening = false;
    QString m_heldBack; // the copied number a download held back, still on the clipboard
};
