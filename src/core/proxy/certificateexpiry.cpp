#include "proxy/certificateexpiry.h"

#include "common/servertime.h"

#include <QCoreApplication>
#include <QLocale>
#include <cstdlib>
#include <limits>

namespace norvane {

std::optional<QDateTime> CertificateExpiry::parse(const QString& expiresOn)
{
    return parseServerTime(expiresOn);
}

std::optional<CertificateExpiry> CertificateExpiry::of(const QString& expiresOn, const QDateTime& now)
{
    const std::optional<QDateTime> when = parse(expiresOn);
    if (!when)
        return std::nullopt;
    CertificateExpiry expiry;
    expiry.expiresAt = *when;
    expiry.daysLeft = now.toLocalTime().date().daysTo(when->toLocalTime().date());
    if (*when <= now)
        expiry.state = State::Expired;
    else if (now.secsTo(*when) <= qint64(warningDays) * 24 * 3600)
        expiry.state = State::Expiring;
    return expiry;
}

QString CertificateExpiry::relativeText() const
{
    // The counts read in the singular through the English translation's plural forms (translations/norvane_en.ts).
    const int days = int(std::min<qint64>(std::abs(daysLeft), std::numeric_limits<int>::max()));
    if (state == State::Expired) {
        if (daysLeft >= 0)
            return QCoreApplication::translate("norvane::CertificateExpiry", "expired today");
        //: How long ago a certificate expired.
        return QCoreApplication::translate("norvane::CertificateExpiry", "expired %n days ago", nullptr, days);
    }
    if (daysLeft <= 0)
        return QCoreApplication::translate("norvane::CertificateExpiry", "expires today");
    //: How long until a certificate expires.
    return QCoreApplication::translate("norvane::CertificateExpiry", "in %n days", nullptr, days);
}

QString CertificateExpiry::text() const
{
    //: %1 is the expiry date, %2 how far away it is, such as "in 12 days".
    return QCoreApplication::translate("norvane::CertificateExpiry", "%1 (%2)")
        .arg(QLocale().toString(expiresAt.toLocalTime().date(), QLocale::ShortFormat), relativeText());
}

} // namespace norvane
