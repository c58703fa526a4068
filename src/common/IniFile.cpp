/*
 * Keeps an INI file in memory as a list of parsed lines, each holding its raw text plus the
 * section or key it names, and answers every read by scanning that list in file order. The
 * changing methods (setValue, removeKey, removeSection, dropDamagedLines) first call
 * takeInChangesOnDisk, which parses the file again when its bytes differ from m_onDisk. They then
 * edit the list and end in changed(), which either saves at once or sets m_pending. save() joins
 * the lines with CR LF, encodes them as Windows-1252, writes the whole file and records those
 * bytes as m_onDisk.
 */
#include "common/IniFile.h"

#include "common/FileWrite.h"
#include "common/Win1252.h"

#include <QFile>

#include <cmath>

namespace {
// Every section and key match goes through this, so "[Main]" and "[MAIN]" are one section.
bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The first byte no settings file holds: the control characters other than tab, CR and LF.
qsizetype strayByte(const QByteArray &bytes)
{
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        // DEL counts as stray as well; bytes from 0x80 up are left to the Windows-1252 decoding,
        // and -1 means none was found.
        if ((c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7F)
            return i;
    }
    return -1;
}
} // namespace

IniFile::IniFile(QString path)
    : m_path(std::move(path))
{
    // An empty path gives an empty file with nothing behind it, on which save() returns false.
    reload();
}

void IniFile::reload()
{
    // Everything is cleared, m_pending included, so changes kept with auto-save off are dropped; a
    // file that can't be opened leaves an empty, undamaged file.
    m_lines.clear();
    m_onDisk.clear();
    m_damage.clear();
    m_pending = false;
    if (m_path.isEmpty())
        return;
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    parse(f.readAll());
}

void IniFile::parse(const QByteArray &bytes)
{
    m_lines.clear();
    // Kept so that takeInChangesOnDisk can tell an edit made elsewhere from the bytes parsed here.
    m_onDisk = bytes;
    m_damage.clear();
    if (const qsizetype at = strayByte(bytes); at >= 0)
        m_damage = QStringLiteral("holds a byte no settings file holds (code %1, line %2)")
                       .arg(int(static_cast<unsigned char>(bytes[at])))
                       .arg(bytes.left(at).count('\n') + 1);
    const QString all = Win1252::toUnicode(bytes);
    // Lines end with CR LF or LF; a file written with CR alone (no LF anywhere) is read by its CRs,
    // or it would be one long line with no section in it.
    const QChar lineEnd = !all.contains(QLatin1Char('\n')) && all.contains(QLatin1Char('\r')) ? QLatin1Char('\r')
                                                                                          : QLatin1Char('\n');
    // A final line end leaves an empty last piece: "a\r\nb\r\n" splits into "a\r", "b\r" and "",
    // which are read as two lines, so a save does not add a blank line at each round trip.
    QStringList rows = all.split(lineEnd);
    if (!rows.isEmpty() && rows.last().isEmpty())
        rows.removeLast();
    for (QString row : rows) {
        if (row.endsWith(QLatin1Char('\r')))
            row.chop(1);
        Line l;
        l.text = row;
        const QString t = row.trimmed();
        bool readable = true;
        // A missing ']' still makes a header, named by the rest of the line, but marks it
        // unreadable.
        if (t.startsWith(QLatin1Char('['))) {
            const int close = t.indexOf(QLatin1Char(']'));
            l.header = true;
            l.section = (close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed();
            readable = close > 0;
        } else if (!t.startsWith(QLatin1Char(';'))) {
            // The key is what comes before the first '=' of the raw line; "=x" or "  =x" gives no
            // key, so such a line is unreadable unless blank.
            const int eq = row.indexOf(QLatin1Char('='));
            if (eq > 0)
                l.key = row.left(eq).trimmed();
            readable = t.isEmpty() || !l.key.isEmpty();
        }
        // A stray-byte message found earlier is kept; only the first damage is reported.
        if (!readable && m_damage.isEmpty())
            m_damage = QStringLiteral("has a line that is neither a section, a key nor a comment (line %1)")
                           .arg(m_lines.size() + 1);
        // A line is flagged when it is unreadable or holds a stray byte once encoded again, so
        // dropDamagedLines removes exactly these lines.
        l.damaged = !readable || strayByte(Win1252::fromUnicode(row)) >= 0;
        m_lines.append(l);
    }
}

int IniFile::findSection(const QString &section) const
{
    // The first header with the name wins; a later section of the same name is never read or
    // changed here.
    for (int i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].header && sameName(m_lines[i].section, section))
            return i;
    return -1;
}

// Returns the index of the next header, or the line count, so the section's lines lie strictly
// between sectionLine and the result.
int IniFile::sectionEnd(int sectionLine) const
{
    int i = sectionLine + 1;
    while (i < m_lines.size() && !m_lines[i].header)
        ++i;
    return i;
}

int IniFile::findKey(int sectionLine, const QString &key) const
{
    const int end = sectionEnd(sectionLine);
    for (int i = sectionLine + 1; i < end; ++i)
        if (!m_lines[i].key.isEmpty() && sameName(m_lines[i].key, key))
            return i;
    return -1;
}

QString IniFile::value(const QString &section, const QString &key, const QString &def) const
{
    const int s = findSection(section);
    if (s < 0)
        return def;
    const int k = findKey(s, key);
    if (k < 0)
        return def;
    const QString &row = m_lines[k].text;
    // Everything after the first '=' counts, trimmed: "Name = a=b " gives "a=b".
    return row.mid(row.indexOf(QLatin1Char('=')) + 1).trimmed();
}

bool IniFile::contains(const QString &section, const QString &key) const
{
    const int s = findSection(section);
    return s >= 0 && findKey(s, key) >= 0;
}

void IniFile::takeInChangesOnDisk()
{
    // Changes kept in memory for a later save() are not thrown away for the file's.
    if (m_pending || m_path.isEmpty())
        return;
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    // When the file can't be read, the lines in memory stay as they are.
    const QByteArray bytes = f.readAll();
    if (bytes != m_onDisk)
        parse(bytes);
}

bool IniFile::setValue(const QString &section, const QString &key, const QString &value)
{
    takeInChangesOnDisk();
    Line l;
    l.key = key;
    l.text = key + QLatin1Char('=') + value;
    int s = findSection(section);
    // A missing section is added at the end of the file, its header followed by the new key.
    if (s < 0) {
        Line h;
        h.header = true;
        h.section = section;
        h.text = QLatin1Char('[') + section + QLatin1Char(']');
        m_lines.append(h);
        m_lines.append(l);
        return changed();
    }
    const int k = findKey(s, key);
    if (k >= 0) {
        // The key keeps the spelling it already has in the file.
        l.key = m_lines[k].key;
        l.text = l.key + QLatin1Char('=') + value;
        m_lines[k] = l;
    } else {
        // After the section's last non-blank line, as the profile functions do.
        int at = sectionEnd(s);
        // For "[S]", "a=1", "", "[T]", sectionEnd is 3 and the loop stops at 2, so the key goes
        // after "a=1" and the blank line before "[T]" stays; the loop never steps back past the
        // header.
        while (at > s + 1 && m_lines[at - 1].text.trimmed().isEmpty())
            --at;
        m_lines.insert(at, l);
    }
    return changed();
}

bool IniFile::dropDamagedLines()
{
    takeInChangesOnDisk();
    m_lines.removeIf([](const Line &l) { return l.damaged; });
    m_damage.clear();
    return changed();
}

bool IniFile::removeKey(const QString &section, const QString &key)
{
    takeInChangesOnDisk();
    const int s = findSection(section);
    // A section or key that isn't there counts as removed: true, and nothing is written.
    if (s < 0)
        return true;
    const int k = findKey(s, key);
    if (k < 0)
        return true;
    m_lines.remove(k);
    return changed();
}

bool IniFile::removeSection(const QString &section)
{
    takeInChangesOnDisk();
    const int s = findSection(section);
    if (s < 0)
        return true;
    // Removes the header and every line up to the next header, comments and blank lines included.
    m_lines.remove(s, sectionEnd(s) - s);
    return changed();
}

QStringList IniFile::keys(const QString &section) const
{
    QStringList out;
    const int s = findSection(section);
    if (s < 0)
        return out;
    const int end = sectionEnd(s);
    for (int i = s + 1; i < end; ++i) {
        const QString &k = m_lines[i].key;
        if (k.isEmpty())
            continue;
        // Duplicates are found without regard to case, so the spelling first met is the one
        // listed.
        bool seen = false;
        for (const QString &o : out)
            seen = seen || sameName(o, k);
        if (!seen)
            out.append(k);
    }
    return out;
}

QStringList IniFile::sections() const
{
    QStringList out;
    // Unlike keys(), every header is listed, repeated names included.
    for (const Line &l : m_lines)
        if (l.header)
            out.append(l.section);
    return out;
}

bool IniFile::boolValue(const QString &section, const QString &key, bool def) const
{
    const QString v = value(section, key).trimmed();
    if (v.isEmpty())
        return def;
    // "yes" gives true, "0.0" false, "2" true, and "maybe" or an empty value gives def.
    if (sameName(v, QStringLiteral("True")) || sameName(v, QStringLiteral("Yes")))
        return true;
    if (sameName(v, QStringLiteral("False")) || sameName(v, QStringLiteral("No")))
        return false;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d != 0 : def;
}

qint64 IniFile::intValue(const QString &section, const QString &key, qint64 def) const
{
    bool ok = false;
    const QString v = value(section, key).trimmed();
    // A whole number is taken as it is; otherwise a decimal is rounded, e.g. "2.5" gives 3, and an
    // empty or non-numeric value gives def.
    const qint64 whole = v.toLongLong(&ok);
    if (ok)
        return whole;
    const double d = v.toDouble(&ok);
    // A number a whole 64-bit value cannot hold ("1e300", "nan", "inf") is no value for the key.
    if (!ok || !std::isfinite(d) || std::fabs(d) > 9.0e18)
        return def;
    // The 9.0e18 bound keeps the rounded value inside the qint64 range, which ends near 9.22e18.
    return qRound64(d);
}

bool IniFile::changed()
{
    // With auto-save on, the result is whether the write succeeded.
    if (m_autoSave)
        return save();
    m_pending = true;
    return true;
}

bool IniFile::save()
{
    if (m_path.isEmpty())
        return false;
    QString all;
    // Every line gets CR LF, so a file read with LF or CR ends comes back with CR LF, the last
    // line included.
    for (const Line &l : m_lines)
        all += l.text + QLatin1String("\r\n");
    const QByteArray bytes = Win1252::fromUnicode(all);
    if (!writeWholeFile(m_path, bytes))
        return false;
    // Recording the bytes written keeps the next change from taking this write for an edit made
    // elsewhere.
    m_onDisk = bytes;
    m_pending = false;
    return true;
}
