/*
 * Cuts a byte stream into lines, carrying an unfinished line over to the next call and turning one
 * that outgrows the cap into a single tooLong item.
 */
#include "line_buffer.h"

QList<LineBuffer::Item> LineBuffer::feed(const QByteArray &data)
{
    QList<Item> items;
    qsizetype start = 0;
    // Data that ends in a newline leaves start equal to the size; that last round appends nothing
    // and breaks.
    while (start <= data.size()) {
        const qsizetype newline = data.indexOf('\n', start);
        const qsizetype end = newline < 0 ? data.size() : newline;
        if (!m_discarding) {
            m_pending.append(data.constData() + start, end - start);
            if (m_pending.size() > maxLineBytes) {
                m_pending.clear();
                m_discarding = true;
                items.append(Item{true, {}});
            }
        }
        if (newline < 0)
            break;
        if (!m_discarding) {
            // Taken off only once the line is complete, so a \r\n split between two calls is
            // handled too.
            if (m_pending.endsWith('\r'))
                m_pending.chop(1);
            items.append(Item{false, m_pending});
        }
        m_pending.clear();
        m_discarding = false;
        start = newline + 1;
    }
    return items;
}
