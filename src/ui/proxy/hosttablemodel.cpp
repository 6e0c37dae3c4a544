#include "proxy/hosttablemodel.h"

#include "common/collation.h"
#include "common/collationranks.h"
#include "common/freedmemory.h"
#include "common/latestresult.h"
#include "proxy/proxystore.h"
#include "widgets/displaytext.h"
#include "widgets/icons.h"
#include "widgets/theme.h"

#include <QBrush>
#include <QGuiApplication>
#include <QPalette>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <memory>
#include <numeric>

namespace norvane {

HostTableModel::HostTableModel(ProxyStore* store, QObject* parent)
    : QAbstractTableModel(parent)
    , m_store(store)
    , m_domainIcon(symbolIcon(QStringLiteral("globe")))
    , m_enabledIcon(symbolIcon(QStringLiteral("checkmark.circle.fill")))
    , m_disabledIcon(symbolIcon(QStringLiteral("minus.circle")))
    , m_offlineIcon(symbolIcon(QStringLiteral("exclamationmark.triangle")))
{
    m_builder.setMaxThreadCount(1);
    // Half the machine: the rest of the thread pool stays free for what the window waits for meanwhile (the
    // Domains join of the same list, say).
    m_pieces.setMaxThreadCount(std::max(1, QThread::idealThreadCount() / 2));
    takeRows(buildRows(store ? store->hosts() : QList<ProxyHost>()));
    QObject::connect(store, &ProxyStore::hostsChanged, this, &HostTableModel::reload);
}

HostTableModel::~HostTableModel() = default;

namespace {
// From this many hosts the memory freed by decoding them is worth handing back, and the rows are built away
// from the window's thread.
constexpr size_t largeListRows = 1000;
} // namespace

void HostTableModel::reload()
{
    const QList<ProxyHost> hosts = m_store ? m_store->hosts() : QList<ProxyHost>();
    // A build still running is of an older list: its rows are not taken.
    ++m_generation;
    if (hosts.size() < qsizetype(largeListRows)) {
        beginResetModel();
        takeRows(buildRows(hosts));
        endResetModel();
        return;
    }
    // A long list's rows are built away from this thread, from the list as it is now, and taken in with one
    // reset once they are ready; until then the table shows the rows it had. The build runs on a thread of
    // the model's own and hands its pieces to the model's pool of pieces (see the constructor).
    takeIfLatest(this, &m_generation,
                 QtConcurrent::run(&m_builder, [this, hosts] { return buildRows(hosts, &m_pieces); }),
                 [this](std::vector<Row> rows) {
                     beginResetModel();
                     takeRows(std::move(rows));
                     endResetModel();
                 });
}

bool HostTableModel::isBuilding() const
{
    return m_builtGeneration != m_generation;
}

void HostTableModel::takeRows(std::vector<Row> rows)
{
    // A long list's previous rows are let go on the thread pool: freeing their hosts takes a while, and
    // nothing else holds on to them.
    if (m_rows.size() >= largeListRows) {
        auto old = std::make_shared<std::vector<Row>>(std::move(m_rows));
        QThreadPool::globalInstance()->start([old = std::move(old)]() mutable { old.reset(); });
    }
    m_rows = std::move(rows);
    m_builtGeneration = m_generation;
    if (m_rows.size() >= largeListRows)
        returnFreedMemorySoon();
}

std::vector<HostTableModel::Row> HostTableModel::buildRows(const QList<ProxyHost>& hosts, QThreadPool* pool)
{
    if (!pool)
        pool = QThreadPool::globalInstance();
    const size_t count = static_cast<size_t>(hosts.size());
    std::vector<Row> rows(count);
    std::vector<QString> domains(count), destinations(count);
    // Each row's texts depend on its host alone: a long list is prepared in pieces on the thread pool, with
    // this thread taking part.
    const auto prepare = [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            const ProxyHost& host = hosts[qsizetype(i)];
            Row& row = rows[i];
            row.host = host;
            row.domain = host.domain();
            row.destination = host.destination();
            for (const QString& name : host.domainNames.isEmpty() ? QStringList{ row.domain } : host.domainNames)
                row.searchDomains += caseInsensitiveSearchForm(name) + QChar(u'\0');
            row.searchDestination = row.destination.normalized(QString::NormalizationForm_C);
            domains[i] = row.domain;
            destinations[i] = row.destination;
        }
    };
    if (count < largeListRows) {
        prepare(0, count);
    } else {
        std::vector<std::pair<size_t, size_t>> pieces;
        for (size_t begin = 0; begin < count; begin += largeListRows)
            pieces.emplace_back(begin, std::min(count, begin + largeListRows));
        QtConcurrent::blockingMap(pool, pieces,
                                  [&](const std::pair<size_t, size_t>& piece) { prepare(piece.first, piece.second); });
    }
    // The two columns are ranked side by side.
    std::vector<int> destinationRanks;
    QFuture<void> destinationsRanked;
    if (count >= largeListRows)
        destinationsRanked = QtConcurrent::run(pool, [&] { destinationRanks = collationRanks(destinations, pool); });
    const std::vector<int> domainRanks = collationRanks(domains, pool);
    if (count >= largeListRows)
        destinationsRanked.waitForFinished();
    else
        destinationRanks = collationRanks(destinations);
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i].domainRank = domainRanks[i];
        rows[i].destinationRank = destinationRanks[i];
    }
    return rows;
}

int HostTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int HostTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

std::optional<int> HostTableModel::rowForID(qint64 id) const
{
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].host.id == id)
            return static_cast<int>(i);
    }
    return std::nullopt;
}

QVariant HostTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.parent().isValid() || index.row() >= rowCount() || index.column() >= ColumnCount)
        return QVariant();
    const Row& r = row(index.row());
    if (role == HostIDRole)
        return r.host.id;
    // A host the server sent with an unusable value is drawn in the warning colour and says why.
    const std::optional<QString> problem = r.host.problem();
    if (problem && role == Qt::ForegroundRole)
        return QBrush(errorTextColor(QGuiApplication::palette()));
    if (problem && role == Qt::AccessibleDescriptionRole)
        return *problem;
    const QString reason = problem ? toolTipText(*problem) : QString();
    switch (index.column()) {
    case DomainColumn:
        // The first name stands for the host; how many more it answers for follows it.
        if (role == Qt::DisplayRole && r.host.domainNames.size() > 1)
            //: %1 is a host's first domain name, %2 how many more names it has.
            return tr("%1 +%2").arg(displayName(r.domain)).arg(r.host.domainNames.size() - 1);
        if (role == Qt::DisplayRole)
            return displayName(r.domain);
        if (role == Qt::ToolTipRole) {
            QStringList names;
            for (const QString& name : r.host.domainNames)
                names.append(displayName(name));
            return QString(toolTipText(names.isEmpty() ? displayName(r.domain) : names.join(QStringLiteral(", ")))
                           + reason);
        }
        if (role == Qt::DecorationRole)
            return m_domainIcon;
        break;
    case DestinationColumn:
        if (role == Qt::DisplayRole)
            return displayText(r.destination);
        if (role == Qt::ToolTipRole)
            return QString(toolTipText(r.destination) + reason);
        break;
    case SSLColumn:
        if (role == Qt::DisplayRole)
            return r.host.certificateId > 0 ? tr("HTTPS") : tr("HTTP");
        break;
    case StatusColumn:
        // Enabled, but nginx refused its configuration: the server serves it no more.
        if (r.host.isOffline()) {
            if (role == Qt::DisplayRole)
                return tr("Offline");
            if (role == Qt::DecorationRole)
                return m_offlineIcon;
            if (role == Qt::ForegroundRole)
                return QBrush(warningTextColor(QGuiApplication::palette()));
            if (role == Qt::ToolTipRole && !r.host.nginxError.isEmpty())
                return toolTipText(r.host.nginxError);
            break;
        }
        if (role == Qt::DisplayRole)
            return r.host.enabled ? tr("Enabled") : tr("Disabled");
        if (role == Qt::DecorationRole)
            return r.host.enabled ? m_enabledIcon : m_disabledIcon;
        if (role == Qt::ForegroundRole && !r.host.enabled)
            return QGuiApplication::palette().brush(QPalette::PlaceholderText);
        break;
    default:
        break;
    }
    return QVariant();
}

QVariant HostTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case DomainColumn:
        return tr("Domain");
    case DestinationColumn:
        return tr("Destination");
    case SSLColumn:
        return tr("SSL");
    case StatusColumn:
        return tr("Status");
    default:
        return QVariant();
    }
}

} // namespace norvane
