#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <QVector>
#include <QtGlobal>

// One record of the dialing macro "Connect.mac": five signed 32-bit little-endian fields, 20 bytes.
// In record 0 (the header) EvMessage holds the number of event records that follow; the other fields
// are 0.
struct MacroEvent
{
    qint32 EvMessage = 0; // window message of the input event (key down/up, mouse move, buttons)
    qint32 EvParamL = 0;  // virtual-key code and scan code, or the mouse's x
    qint32 EvParamH = 0;  // repeat and flag word, or the mouse's y
    qint32 EvDelay = 0;   // milliseconds from this event to the next
    qint32 EvHwnd = 0;    // the window that got the event (kept, never used)

    static constexpr int Size = 20;
};

// The recorded dialing macro: records 0..n, record 0 being the header.
struct ConnectMacro
{
    QVector<MacroEvent> records{MacroEvent{}};

    // The number of event records (n).
    int events() const { return int(records.size()) - 1; }

    // "Connect.mac" in the program's folder.
    static QString fileName() { return QStringLiteral("Connect.mac"); }

    // Reads the macro file: the header, then the events it announces. A missing file is left behind
    // empty and gives an empty macro; a file shorter than its header announces gives the complete
    // records it holds (and a header saying so).
    //
    // With a key (32 bytes) the key records are sealed in the file: their two parameter fields are
    // enciphered, and the header's spare fields say so and hold the nonce. A typed password is then not
    // kept in clear; the record layout stays. A file written without a key reads as it is.
    static ConnectMacro load(const QString &path, const QByteArray &key = {});
    // Writes records 0..n (the header saying n) over the file, which keeps nothing of an earlier, longer
    // recording. The file is the user's alone (0600): a recording may hold a typed password. False when it
    // could not be written.
    bool save(const QString &path, const QByteArray &key = {}) const;
    // Whether the macro file at path holds records sealed with a key, which only that key reads back.
    static bool isSealed(const QString &path);
    // The purpose of the key that seals the macro file (PasswordStore::purposeKey).
    static constexpr char KeyContext[9] = "ConnMacr";
    // Overwrites the records in memory (typed keys included) before they are let go.
    void wipe();
};

// Replays a macro with synthetic key and mouse input and the recorded pauses; the task ends when the
// replay is done or the user holds Esc. The pauses are waits on the main loop, so timers (the bids among
// them) keep running during a replay. Provided by the platform layer.
class MacroPlayer
{
public:
    virtual ~MacroPlayer() = default;
    virtual QCoro::Task<> PlayMacro(const ConnectMacro &macro) = 0;
};
