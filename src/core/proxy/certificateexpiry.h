#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace norvane {

// When a certificate expires, read from the server's text, and how that reads for the user.
struct CertificateExpiry
{
    enum class State
    {
        Valid,
        // Within warningDays of now.
        Expiring,
        Expired,
    };
    static constexpr int warningDays = 30;

    QDateTime expiresAt; // UTC
    // Calendar days from today to the expiry day, in local time; negative once expired.
    qint64 daysLeft = 0;
    State state = State::Valid;

    // The server writes "2025-01-07 04:30:17" (UTC, SQL style) or "2025-01-07T04:34:18.000Z"; none when the text
    // is empty or neither.
    static std::optional<QDateTime> parse(const QString& expiresOn);
    static std::optional<CertificateExpiry> of(const QString& expiresOn, const QDateTime& now);

    // "in 12 days", "today", "expired 3 days ago".
    QString relativeText() const;
    // The local date in the locale's short form, then the relative text in brackets.
    QString text() const;
};

} // namespace norvane
