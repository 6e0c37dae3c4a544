#pragma once

#include "common/serviceerror.h"
#include "proxy/proxytransport.h"

#include <QByteArray>
#include <QCoroFuture>
#include <QCoroTask>
#include <QString>
#include <QtConcurrentRun>
#include <optional>
#include <type_traits>

namespace norvane::ProxyTransport {

// Decompresses (inflate(), up to maxListBytes) and decodes the body of a list on a worker thread, so that a long
// list never holds up the main thread. Lists travel compressed, as servers send them: Qt would decompress them
// on the main thread, and it refuses lists that compress as well as long ones do. decode reads the wire form
// (ProxyHost::listFromJson and the like); it runs on the worker and touches nothing but the bytes it is given,
// so a store that goes meanwhile only finds the list unwanted when this resumes. What it throws as ServiceError
// is thrown here, on the caller's thread (exceptions stay on their own thread).
template <typename Decode>
QCoro::Task<std::invoke_result_t<const Decode&, const QByteArray&>> decodeOnWorker(QByteArray body, Decode decode)
{
    using List = std::invoke_result_t<const Decode&, const QByteArray&>;
    struct Decoded
    {
        std::optional<List> list;
        QString failure;
    };
    // The worker takes the only reference to the bytes, and frees them there too.
    QFuture<Decoded> decoding = QtConcurrent::run(
        [decode = std::move(decode)](QByteArray bytes) -> Decoded {
            try {
                QByteArray plain = inflate(bytes, maxListBytes);
                // The compressed form is no longer needed while the list is read.
                bytes = QByteArray();
                return { decode(plain), QString() };
            } catch (const ServiceError& error) {
                return { std::nullopt, error.message() };
            }
        },
        std::move(body));
    Decoded decoded = co_await decoding;
    if (!decoded.list)
        throw ServiceError(decoded.failure);
    co_return std::move(*decoded.list);
}

} // namespace norvane::ProxyTransport
