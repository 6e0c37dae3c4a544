#pragma once

// Shared by the fuzz targets: reading structured values out of the fuzzer's bytes, and stopping hard when
// an oracle disagrees (libFuzzer and the corpus replay both treat the abort as a finding).

#include <QByteArray>
#include <QJsonDocument>
#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace norvane::fuzz {

[[noreturn]] inline void fail(const char* what)
{
    std::fprintf(stderr, "fuzz oracle failed: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

inline void expect(bool condition, const char* what)
{
    if (!condition)
        fail(what);
}

inline QByteArray bytesOf(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// Consumes the input front to back; once it is used up every value reads as zero or empty.
class Input
{
public:
    Input(const uint8_t* data, size_t size)
        : m_data(data)
        , m_size(size)
    {
    }

    bool empty() const { return m_pos >= m_size; }

    uint8_t byte() { return empty() ? 0 : m_data[m_pos++]; }
    bool flag() { return byte() & 1; }

    int64_t int64()
    {
        uint64_t value = 0;
        for (int i = 0; i < 8; ++i)
            value = (value << 8) | byte();
        return static_cast<int64_t>(value);
    }

    // Mostly small numbers around the interesting limits, sometimes any 64-bit value.
    int64_t number()
    {
        switch (byte() % 4) {
        case 0:
            return int64();
        case 1:
            return static_cast<int8_t>(byte());
        default:
            return static_cast<int64_t>((static_cast<uint32_t>(byte()) << 16) | (static_cast<uint32_t>(byte()) << 8)
                                        | byte())
                - 0x10000;
        }
    }

    // A length byte, then that many bytes read as UTF-8.
    QString text()
    {
        const size_t length = byte();
        const size_t start = m_pos;
        const size_t end = std::min(m_size, start + length);
        m_pos = end;
        return QString::fromUtf8(reinterpret_cast<const char*>(m_data + start), static_cast<qsizetype>(end - start));
    }

    std::optional<QString> optionalText()
    {
        if (!flag())
            return std::nullopt;
        return text();
    }

    std::optional<int64_t> optionalNumber()
    {
        if (!flag())
            return std::nullopt;
        return number();
    }

    // The rest of the input, read as UTF-8.
    QString rest()
    {
        const size_t start = std::min(m_pos, m_size);
        m_pos = m_size;
        return QString::fromUtf8(reinterpret_cast<const char*>(m_data + start), static_cast<qsizetype>(m_size - start));
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

} // namespace norvane::fuzz
