#pragma once

#include <QByteArray>
#include <QList>
#include <utility>

// The plain HTTP/1.1 pieces both fake servers speak: the status line's reason and a request head's fields.
namespace norvane::fakehttp {

using HeaderFields = QList<std::pair<QByteArray, QByteArray>>;

QByteArray reasonPhrase(int status);

// Appends the fields of a request head, split into lines (the request line first, which is skipped), in the
// order and spelling they arrived; returns the Content-Length they give, or 0.
qsizetype readHeaderFields(const QList<QByteArray>& lines, HeaderFields& headers);

} // namespace norvane::fakehttp
