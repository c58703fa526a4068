#pragma once
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

// A small disk of the test's own: a tmpfs of a given size, mounted in a mount namespace private to the
// test process (and the programs it starts), so that nothing outside the test sees it and it goes with
// the process however the test ends. It can be filled up (writes then fail with "No space left on
// device", as on a real full disk), given room again, and made read-only (writes fail with "Read-only
// file system", even for root, whom folder modes don't stop).
//
// Mounting takes root (CI runs as root); elsewhere problem() says why and the test skips.
class SmallDisk
{
public:
    explicit SmallDisk(int kilobytes = 1024)
    {
        if (!m_mountPoint.isValid()) {
            m_problem = QStringLiteral("no temporary folder");
            return;
        }
        // Once per process: later disks share the namespace.
        static const int unshared = [] {
            if (::unshare(CLONE_NEWNS) != 0)
                return errno;
            // Nothing mounted here reaches the namespace the test was started in.
            return ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 ? 0 : errno;
        }();
        if (unshared != 0) {
            m_problem = QStringLiteral("a private mount namespace needs privileges: ") + QString::fromLocal8Bit(std::strerror(unshared));
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0755";
        if (::mount("quillon-test", native().constData(), "tmpfs", 0, options.constData()) != 0) {
            m_problem = QStringLiteral("mounting a tmpfs failed: ") + QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        m_mounted = true;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(native().constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool isValid() const { return m_mounted; }
    QString problem() const { return m_problem; }
    QString path() const { return m_mountPoint.path(); }
    QString filePath(const QString &name) const { return m_mountPoint.filePath(name); }

    // Fills what room is left with one file; true once a write found the disk full.
    bool fill()
    {
        const int fd = ::open(QFile::encodeName(filePath(QStringLiteral(".filler"))).constData(),
                              O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const QByteArray block(4096, 'x');
        bool full = false;
        for (;;) {
            if (::write(fd, block.constData(), size_t(block.size())) >= 0)
                continue;
            full = errno == ENOSPC;
            break;
        }
        // The last few bytes a page-sized block did not fit.
        while (::write(fd, "x", 1) == 1) {
        }
        ::close(fd);
        return full;
    }
    // Gives the room back.
    bool makeRoom() { return QFile::remove(filePath(QStringLiteral(".filler"))); }
    // Remounts the disk read-only, or writable again.
    bool setReadOnly(bool readOnly)
    {
        const unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
        return ::mount("quillon-test", native().constData(), "tmpfs", flags, nullptr) == 0;
    }

private:
    QByteArray native() const { return QFile::encodeName(m_mountPoint.path()); }

    QTemporaryDir m_mountPoint;
    QString m_problem;
    bool m_mounted = false;
};
