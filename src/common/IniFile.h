#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

// An INI file with the rules of the Windows profile-string functions: section and key names compared
// without regard to case, first match wins, a new key goes to the end of its section, a new section to
// the end of the file, values raw (only surrounding blanks trimmed), CR LF line ends, Windows-1252 text.
// Each change is written at once and atomically; the file is not kept open. Like the profile
// functions, which read the file at every call, a change first takes in the file as it is on disk when
// it changed since it was read or written here (a hand edit made meanwhile survives the next write).
// Lines may end with CR LF, LF, or (in a file without any LF) CR.
class IniFile
{
public:
    explicit IniFile(QString path = {});

    const QString &path() const { return m_path; }
    // How the file as last read fails to read as a settings file: a byte no settings file holds (a
    // control character other than tab and the line ends), or a line that is neither a section, a key
    // nor a comment (what a cut or overwritten file leaves). "" when it reads as one. The words read
    // "it ...".
    const QString &damage() const { return m_damage; }
    // Drops the lines that made the file damaged and writes what is left (once the damaged file has been
    // kept elsewhere), so that the next start finds a settings file again.
    bool dropDamagedLines();
    // Reads the file again (a missing file is an empty one).
    void reload();

    QString value(const QString &section, const QString &key, const QString &def = {}) const;
    bool contains(const QString &section, const QString &key) const;
    bool setValue(const QString &section, const QString &key, const QString &value);
    bool removeKey(const QString &section, const QString &key);
    bool removeSection(const QString &section);
    // Keys of a section in file order, first occurrence of each.
    QStringList keys(const QString &section) const;
    QStringList sections() const;

    // Typed readers over the text values. Booleans accept True/False, Yes/No and numbers (non-zero is true).
    bool boolValue(const QString &section, const QString &key, bool def) const;
    qint64 intValue(const QString &section, const QString &key, qint64 def) const;

    // When false (the default is true) changes stay in memory until save().
    void setAutoSave(bool on) { m_autoSave = on; }
    bool save();

private:
    struct Line
    {
        QString text;    // the raw line
        QString section; // section header name when this is a header, else empty
        QString key;     // key when this is a key line
        bool header = false;
        bool damaged = false; // neither section, key nor comment, or holding a stray byte
    };
    int findSection(const QString &section) const;
    int findKey(int sectionLine, const QString &key) const;
    int sectionEnd(int sectionLine) const;
    bool changed();
    void parse(const QByteArray &bytes);
    void takeInChangesOnDisk();

    QString m_path;
    QVector<Line> m_lines;
    QByteArray m_onDisk;    // the file's bytes as last read or written here
    QString m_damage;
    bool m_pending = false; // changes made with auto-save off, not saved yet
    bool m_autoSave = true;
};
