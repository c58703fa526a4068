#pragma once
#include <QLocale>

#include <cstddef>
#include <ctime>

// The general date-and-time text of the operation log (OpLog::generalDateTime: the locale's short date,
// a blank, its long time without the zone), made ready as Windows-1252 bytes while Qt stands, so that a
// moment can be written in it later by a thread that may no longer touch Qt: the end of the process may
// have destroyed the locale data and strings Qt formats with by then. Plain arrays, nothing allocated,
// nothing to destroy; write() calls nothing but its own code.
//
// The pictures are read as Qt reads them (a field's letters and how many, quoted text, "h" on a 12-hour
// clock when the time has an AM/PM); names, AM/PM texts and digits are Qt's own for the locale, taken
// when made. A picture too long for the room here keeps what fitted.
class GeneralDateForm
{
public:
    static GeneralDateForm of(const QLocale &locale = QLocale::system());
    // The locale's long time picture without its zone part, as the general text has it.
    static QString timePicture(const QLocale &locale);

    // The text of the local time at (as localtime_r gives it) and its milliseconds, into out (at most cap
    // bytes, not ended by a zero); its length.
    std::size_t write(const std::tm &at, int milliseconds, char *out, std::size_t cap) const noexcept;

private:
    enum class Field : unsigned char
    {
        Text,      // bytes of the pool
        Day,       // 1..31, width digits at least
        DayName,   // names[first + weekday]
        Month,     // 1..12
        MonthName, // names[first + month - 1]
        Year,      // width 2 (the year's last two digits) or 4
        Hour,      // 0..23
        Hour12,    // 1..12
        Minute,
        Second,
        Millis,    // width 3, or 1: without the trailing zeros
        AmPm,      // names[first] before noon, names[first + 1] after
    };
    struct Part
    {
        Field field = Field::Text;
        unsigned char width = 1;
        unsigned short first = 0; // Text: the pool's offset; names: the first entry
        unsigned short length = 0; // Text only
    };
    struct Name
    {
        unsigned short offset = 0;
        unsigned short length = 0;
    };

    // Adds a picture's parts: its date fields (date) or its time fields (the others stay text).
    void addPicture(const QLocale &locale, const QString &picture, bool date);
    void addText(const QByteArray &bytes);
    // Adds names to the table; the first one's entry.
    unsigned short addNames(const QList<QByteArray> &texts);
    bool addPart(const Part &part);

    static constexpr std::size_t MaxParts = 64;
    static constexpr std::size_t MaxNames = 64;
    static constexpr std::size_t PoolSize = 4096;

    Part m_parts[MaxParts];
    std::size_t m_partCount = 0;
    Name m_names[MaxNames];
    std::size_t m_nameCount = 0;
    unsigned short m_digits = 0; // the first of the ten digits' entries
    char m_pool[PoolSize] = {};
    std::size_t m_poolUsed = 0;
};
