#pragma once
#include <QObject>

class ClipboardIntake;
class CommentWindow;
class QClipboard;

// The clipboard side of the intake: the clipboard's plain text goes to the intake when it changes and
// once a second on the window's tick (a text left there while a download ran is taken once it ends);
// nothing is offered before the first tick (the list is loaded by then). What the intake takes is
// removed from the clipboard, so it is never taken twice. While the comment window is open, whatever
// text is left is appended to the note and removed as well.
class ClipboardWatch : public QObject
{
    Q_OBJECT
public:
    ClipboardWatch(ClipboardIntake &intake, QClipboard &clipboard, CommentWindow *comment = nullptr,
                   QObject *parent = nullptr);

    // Offers the clipboard's text to the intake, then to the open comment window.
    void poll();

private:
    ClipboardIntake &m_intake;
    QClipboard &m_clipboard;
    CommentWindow *m_comment;
    bool m_polling = false;
    bool m_listening = false;
};
