#pragma once
// The built program started by an end-to-end test, on folders of the test's own: a home, a config and a
// runtime folder (the user's own, 0700, as the instance socket asks) and the profile, all under one
// temporary folder, with no desktop keyring, no browser sandbox and no window system of the test's.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

// A program started for the test, killed if it still runs at the test's end.
struct ProgramProcess : QProcess
{
    ~ProgramProcess() override
    {
        if (state() != QProcess::NotRunning) {
            kill();
            waitForFinished(5000);
        }
    }
};

// Under the sanitizers: what the whole program holds at its end is not an end-to-end test's matter (its
// parts' tests check their leaks); the exit status it gives is.
inline void noLeakCheckAtExit(QProcessEnvironment &env)
{
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) + QStringLiteral("detect_leaks=0"));
}

// Makes the folders under dir ("run", "home", "config", "profile") and gives the environment that puts
// the program on them.
inline QProcessEnvironment programEnvironment(const QTemporaryDir &dir)
{
    for (const char *sub : {"run", "home", "config", "profile"})
        QDir().mkpath(dir.filePath(QLatin1String(sub)));
    QFile::setPermissions(dir.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("QUILLON_HOME"), dir.filePath(QStringLiteral("profile")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    noLeakCheckAtExit(env);
    return env;
}
