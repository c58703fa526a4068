#pragma once
// A slow table's rows dealt out over the ctest entries that run the same test function side by side
// (CMakeLists.txt, quillon_test_entry ... SHARDS n): QUILLON_ROW_SHARD="k/n" keeps rows k, k+n, k+2n ...
// counting from 1. Without it, or with a value it can't read, every row.
#include <QByteArray>

class RowShard
{
public:
    RowShard()
    {
        const QByteArray value = qgetenv("QUILLON_ROW_SHARD");
        const qsizetype slash = value.indexOf('/');
        bool indexOk = false;
        bool countOk = false;
        const int index = value.left(slash).toInt(&indexOk) - 1;
        const int count = value.mid(slash + 1).toInt(&countOk);
        if (slash > 0 && indexOk && countOk && count > 0 && index >= 0 && index < count) {
            m_index = index;
            m_count = count;
        }
    }
    // Whether this run takes the table's next row.
    bool takes() { return m_next++ % m_count == m_index; }

private:
    int m_index = 0;
    int m_count = 1;
    int m_next = 0;
};
