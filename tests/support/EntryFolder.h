#pragma once
// A folder of the test's own where the browsers' entry may name a program: outside the temporary folder
// and below no folder other users can write (MenuExt::unsafePlace, which rightly refuses any other
// place). Beside the test program when that is such a place; otherwise, as for a checkout in the
// temporary folder, in the user's cache folder, so that the entry is tested wherever the checkout is.
// Removed with the object. Made before a test points HOME or TMPDIR elsewhere.
#include "shell/MenuExt.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class EntryFolder
{
public:
    // name: what the folder's name begins with.
    explicit EntryFolder(const QString &name)
    {
        QStringList bases{QCoreApplication::applicationDirPath()};
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        if (!cache.isEmpty())
            bases.append(cache + QStringLiteral("/quillon-tests"));
        const MenuExt::Folders folders = MenuExt::Folders::fromEnvironment();
        QStringList refused;
        for (const QString &base : std::as_const(bases)) {
            QDir().mkpath(base);
            auto dir = std::make_unique<QTemporaryDir>(base + QLatin1Char('/') + name + QStringLiteral("-XXXXXX"));
            if (!dir->isValid()) {
                refused.append(base + QStringLiteral(": ") + dir->errorString());
                continue;
            }
            // The folder as made, with every folder above it as it is now.
            const QString why = MenuExt::unsafePlace(dir->filePath(QStringLiteral("program")), folders);
            if (why.isEmpty()) {
                m_dir = std::move(dir);
                return;
            }
            refused.append(why);
        }
        m_problem = QStringLiteral("no folder for the browsers' entry to name a program in: ") + refused.join(QLatin1Char(' '));
    }

    bool isValid() const { return m_dir != nullptr; }
    // Why there is none (a home folder of its own in the temporary folder, say).
    QString problem() const { return m_problem; }
    QString path() const { return m_dir ? m_dir->path() : QString(); }
    QString filePath(const QString &name) const { return m_dir ? m_dir->filePath(name) : QString(); }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_problem;
};
