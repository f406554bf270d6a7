#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

// Cuts a fuzzer's input into texts: each piece ends at a 0xFF byte and is read as UTF-8.
class FuzzInput {
public:
    FuzzInput(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}

    QString nextText() {
        size_t end = m_pos;
        while (end < m_size && m_data[end] != 0xFF)
            ++end;
        const QString text = QString::fromUtf8(reinterpret_cast<const char *>(m_data + m_pos), qsizetype(end - m_pos));
        m_pos = end < m_size ? end + 1 : end;
        return text;
    }
    uint8_t nextByte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    // Everything not taken yet, as raw bytes.
    QByteArray rest() {
        const QByteArray bytes(reinterpret_cast<const char *>(m_data + m_pos), qsizetype(m_size - m_pos));
        m_pos = m_size;
        return bytes;
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};
