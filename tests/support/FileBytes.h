#pragma once
// A file's bytes and mode as a test reads them back, bytes written as they are, and a umask for a while.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/stat.h>

inline QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The permission bits, -1 when the file can't be looked at.
inline int modeOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// The process's umask set for as long as this lives (a file the test makes meanwhile gets it too).
class UmaskFor
{
public:
    explicit UmaskFor(mode_t mask) : m_was(::umask(mask)) {}
    ~UmaskFor() { ::umask(m_was); }
    UmaskFor(const UmaskFor &) = delete;
    UmaskFor &operator=(const UmaskFor &) = delete;

private:
    mode_t m_was;
};
