#pragma once

#include <QByteArray>
#include <QList>

// Splits a byte stream into lines, capping how much one client can make us hold.
// A line longer than the cap is dropped whole (up to its newline) and reported once.
class LineBuffer
{
public:
    static constexpr qsizetype maxLineBytes = 64 * 1024;

    struct Item {
        bool tooLong = false;
        QByteArray line;  // without the newline; empty when tooLong
    };

    QList<Item> feed(const QByteArray &data);

private:
    QByteArray m_pending;
    bool m_discarding = false;  // inside an over-long line, waiting for its newline
};
