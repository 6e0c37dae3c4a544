#pragma once

#include <QByteArray>
#include <zlib.h>

namespace norvane::test {

// The data as a gzip stream, the way servers compress their answers; repeated that many times over without
// holding the whole of it, for answers that grow large once decompressed.
inline QByteArray gzipped(const QByteArray& data, qint64 repeat = 1)
{
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    QByteArray out;
    char buffer[1 << 16];
    for (qint64 round = 0; round < repeat; ++round) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
        stream.avail_in = static_cast<uInt>(data.size());
        const int flush = round + 1 == repeat ? Z_FINISH : Z_NO_FLUSH;
        int result = Z_OK;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            result = deflate(&stream, flush);
            out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
        } while (stream.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
    }
    deflateEnd(&stream);
    return out;
}

} // namespace norvane::test
