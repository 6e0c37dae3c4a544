#include "proxy/certificateexpiry.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTimeZone>

namespace norvane {

std::optional<QDateTime> CertificateExpiry::parse(const QString& expiresOn)
{
    const QString text = expiresOn.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    QDateTime when = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!when.isValid())
        when = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!when.isValid())
        return std::nullopt;
    // Without a zone the server means UTC.
    if (when.timeSpec() == Qt::LocalTime)
        when.setTimeZone(QTimeZone::utc());
    return when.toUTC();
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
    if (state == State::Expired) {
        if (daysLeft >= 0)
            return QCoreApplication::translate("norvane::CertificateExpiry", "expired today");
        if (daysLeft == -1)
            return QCoreApplication::translate("norvane::CertificateExpiry", "expired 1 day ago");
        //: %1 is a number of days, more than one.
        return QCoreApplication::translate("norvane::CertificateExpiry", "expired %1 days ago").arg(-daysLeft);
    }
    if (daysLeft <= 0)
        return QCoreApplication::translate("norvane::CertificateExpiry", "expires today");
    if (daysLeft == 1)
        return QCoreApplication::translate("norvane::CertificateExpiry", "in 1 day");
    //: %1 is a number of days, more than one.
    return QCoreApplication::translate("norvane::CertificateExpiry", "in %1 days").arg(daysLeft);
}

QString CertificateExpiry::text() const
{
    //: %1 is the expiry date, %2 how far away it is, such as "in 12 days".
    return QCoreApplication::translate("norvane::CertificateExpiry", "%1 (%2)")
        .arg(QLocale().toString(expiresAt.toLocalTime().date(), QLocale::ShortFormat), relativeText());
}

} // namespace norvane
