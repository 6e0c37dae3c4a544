#pragma once

#include <QUrl>

namespace norvane {

// Whether a request sent to `from` may follow a redirect to `to`: only with the same scheme, host and port
// (an absent port read as the scheme's own), so the bearer token and the login body never reach another
// server or another service of the same host, and never go down from https to http.
bool isSafeRedirect(const QUrl& from, const QUrl& to);

} // namespace norvane
