#pragma once

#include <QString>

class QNetworkReply;

namespace norvane {

// The network layer's own description of a failed reply, as the user sees it: without the dangling colon some
// of Qt's texts end in ("Decompression failed: "), and never Qt's empty or "Unknown error".
QString networkFailureText(const QNetworkReply& reply);

} // namespace norvane
