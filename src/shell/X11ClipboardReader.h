#pragma once
#include <QObject>
#include <QString>

#include <memory>

// Reads the text of the X clipboard (the CLIPBOARD selection) without making its caller wait for the
// program that holds it. Asking a clipboard for its text waits for that program's answer, and one that
// hangs would hold whoever waits; so the reader has a connection to the X server of its own, and a thread
// of its own that does the waiting. Each read asks the owner to put the text (UTF8_STRING; STRING or TEXT
// when it has no UTF8_STRING) into a property of a small window of the reader's, waits for its answer up
// to a deadline, and takes the property; a text handed over in pieces (INCR) is taken piece by piece
// within a size cap and a deadline for the whole read, or refused. The text comes back as `textRead`, on
// the thread the reader lives on.
//
// Reads don't pile up: a read asked for while one is under way overtakes it. The one under way is given
// up (its text, of a copy since replaced, is never handed over) and the new one starts; at most one read
// is under way. A hung owner therefore costs one request per copy and never more than the deadline.
class X11ClipboardReader : public QObject
{
    Q_OBJECT
public:
    struct Limits
    {
        int answerMs = 3000;              // for the owner's answer, and for each piece of a transfer in pieces
        int readMs = 10000;               // for a whole read
        qsizetype maxBytes = 1024 * 1024; // the largest text taken
    };

    enum class Outcome {
        Read,     // the owner's text (it may be empty)
        NoText,   // no program holds the clipboard, or the one that does has no text
        NoAnswer, // the owner did not answer (or stopped halfway) within the deadlines
        TooLarge, // more than the cap: refused
        Failed,   // the connection to the X server broke
    };
    Q_ENUM(Outcome)

    // On the display DISPLAY names, with the usual limits.
    explicit X11ClipboardReader(QObject *parent = nullptr);
    // display: the X display as DISPLAY names it (empty for DISPLAY itself).
    X11ClipboardReader(const QByteArray &display, Limits limits, QObject *parent = nullptr);
    ~X11ClipboardReader() override;

    // Whether the reader has its connection to the X server (if not, nothing is ever read).
    bool isConnected() const;

    // Reads the clipboard as it is now (overtaking a read under way).
    void read();
    // The read under way, if any, is forgotten: its text is not handed over.
    void drop();

signals:
    // The text of the latest read asked for ("" unless the outcome is Read), once per read.
    void textRead(const QString &text, X11ClipboardReader::Outcome outcome);

private:
    class Session;

    // Takes the read its thread has done, on the thread the reader lives on (its thread calls this queued).
    Q_INVOKABLE void takeDone();
    void handOver(quint64 serial, const QString &text, Outcome outcome);

    std::unique_ptr<Session> m_session;
    quint64 m_asked = 0;      // the serial of the latest read asked for
    quint64 m_forgotten = 0;  // reads up to this serial are not handed over
};
