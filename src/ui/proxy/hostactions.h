#pragma once

#include "proxy/proxyhost.h"

#include <QUrl>

namespace norvane::HostActions {

// What "Copy" puts on the clipboard for a host: its first domain name; empty for a host without one.
QString copiedDomain(const ProxyHost& host);

// The address "Open in Browser" opens: "https://" and the first domain name when the host has a
// certificate, else "http://". Invalid when the host has no domain name or it names no single host (a
// wildcard, or text that is no host name): the name is set as the address's host only, never parsed as an
// address of its own.
QUrl browserURL(const ProxyHost& host);

// Opens browserURL() through QDesktopServices (whose URL handlers tests can take); false when there is none.
bool openInBrowser(const ProxyHost& host);

// Puts a text on the system clipboard.
void copyToClipboard(const QString& text);

} // namespace norvane::HostActions
