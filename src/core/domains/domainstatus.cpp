/*
 * Gives each DomainStatus its texts: a fixed English name, that name translated, and a translated
 * sentence that explains it. The name and its translation share one source, since title() feeds
 * the result of rawValue() to the translator as the key. A name changed in rawValue() therefore
 * needs its translations changed with it.
 */
#include "domains/domainstatus.h"

#include <QCoreApplication>

namespace norvane {

QString DomainStatuses::rawValue(DomainStatus status)
{
    switch (status) {
    case DomainStatus::published:
        // The macro only marks the literal for the translation tools and leaves it as it is, so
        // the value stays English in every language.
        return QString::fromUtf8(QT_TRANSLATE_NOOP("norvane::DomainStatus", "Published"));
    case DomainStatus::noDNSRecord:
        return QString::fromUtf8(QT_TRANSLATE_NOOP("norvane::DomainStatus", "No DNS Record"));
    case DomainStatus::pointsElsewhere:
        return QString::fromUtf8(QT_TRANSLATE_NOOP("norvane::DomainStatus", "Points Elsewhere"));
    case DomainStatus::hostDisabled:
        return QString::fromUtf8(QT_TRANSLATE_NOOP("norvane::DomainStatus", "Host Disabled"));
    case DomainStatus::noProxyHost:
        return QString::fromUtf8(QT_TRANSLATE_NOOP("norvane::DomainStatus", "No Proxy Host"));
    }
    // Only a value outside the enumerators gets here; without a default label the compiler can
    // warn about a forgotten one.
    return QString();
}

QString DomainStatuses::title(DomainStatus status)
{
    // A name without a translation comes back unchanged.
    return QCoreApplication::translate("norvane::DomainStatus", rawValue(status).toUtf8().constData());
}

QString DomainStatuses::explanation(DomainStatus status)
{
    const char* const context = "norvane::DomainStatus";
    switch (status) {
    case DomainStatus::published:
        return QCoreApplication::translate(context, "The proxy host is enabled and the DNS record reaches the proxy.");
    case DomainStatus::noDNSRecord:
        return QCoreApplication::translate(context, "No DNS record of the site answers for this name.");
    case DomainStatus::pointsElsewhere:
        return QCoreApplication::translate(context, "The name's DNS record does not answer the proxy's address.");
    case DomainStatus::hostDisabled:
        return QCoreApplication::translate(context,
                                           "The DNS record reaches the proxy, but the proxy host is disabled.");
    case DomainStatus::noProxyHost:
        return QCoreApplication::translate(context,
                                           "The DNS record sends the name to the proxy, but no proxy host serves it.");
    }
    return QString();
}

} // namespace norvane
