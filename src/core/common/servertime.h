#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace norvane {

// A time as the proxy manager writes it, in UTC: ISO 8601 with or without milliseconds and zone
// ("2025-01-07T04:34:18.000Z", 2.15) or SQL style ("2025-01-07 04:30:17", older servers). A time without a
// zone is UTC, as the server means it. None when the text is empty or neither.
std::optional<QDateTime> parseServerTime(const QString& text);

} // namespace norvane
