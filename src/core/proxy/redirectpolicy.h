#pragma once

#include <QUrl>

namespace norvane {

// Whether a request sent to `from` may follow a redirect to `to`: only on the same host, and never from
// https down to http, so the bearer token and the login body cannot leak to another server.
bool isSafeRedirect(const QUrl& from, const QUrl& to);

} // namespace norvane
