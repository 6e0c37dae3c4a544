#include "unifidnsview.h"

#include "unifistore.h"

namespace norvane {

// Placeholder until the DNS page lands: an empty page.
UniFiDNSView::UniFiDNSView(UniFiStore* store, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
{
    setObjectName(QStringLiteral("dnsPage"));
}

UniFiDNSView::~UniFiDNSView() = default;

void UniFiDNSView::setSearch(const QString& search)
{
    m_search = search;
}

QList<QAction*> UniFiDNSView::toolbarActions() const
{
    return {};
}

void UniFiDNSView::resetViewState() { }

} // namespace norvane
