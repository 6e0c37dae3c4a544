/*
 * Reduces a proxy host to one domain name, builds a web address from it and hands that to the
 * desktop, so a host without a usable name opens nothing.
 */
#include "proxy/hostactions.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>

namespace norvane::HostActions {

QString copiedDomain(const ProxyHost& host)
{
    // Later names are not tried: a first name of only spaces trims to an empty text.
    return host.domainNames.isEmpty() ? QString() : host.domainNames.first().trimmed();
}

QUrl browserURL(const ProxyHost& host)
{
    const QString domain = copiedDomain(host);
    if (domain.isEmpty())
        return QUrl();
    QUrl url;
    url.setScheme(host.certificateId > 0 ? QStringLiteral("https") : QStringLiteral("http"));
    url.setHost(domain, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return QUrl();
    return url;
}

bool openInBrowser(const ProxyHost& host)
{
    const QUrl url = browserURL(host);
    return url.isValid() && QDesktopServices::openUrl(url);
}

void copyToClipboard(const QString& text)
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

} // namespace norvane::HostActions
