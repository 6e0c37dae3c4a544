#include "domains/domaintablemodel.h"

#include "common/collation.h"
#include "common/domainname.h"
#include "common/latestresult.h"
#include "domains/proxyaddresssource.h"
#include "proxy/proxystore.h"
#include "unifi/unifistore.h"

#include <QStringMatcher>
#include <QVarLengthArray>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <numeric>

namespace norvane {

namespace {

// Dense positions of texts in the standard collation order; equal texts share one. A cache, when given,
// keeps each text's collation key for the next call.
std::vector<int> rankTexts(const std::vector<QString>& texts, QHash<QString, QCollatorSortKey>* cache)
{
    QHash<QString, int> distinct;
    std::vector<int> textOfRow(texts.size());
    std::vector<QString> distinctTexts;
    for (size_t row = 0; row < texts.size(); ++row) {
        auto found = distinct.constFind(texts[row]);
        if (found == distinct.cend()) {
            found = distinct.insert(texts[row], int(distinctTexts.size()));
            distinctTexts.push_back(texts[row]);
        }
        textOfRow[row] = found.value();
    }
    distinct = {};

    const QCollator& collator = standardCollator();
    std::vector<QCollatorSortKey> keys;
    keys.reserve(distinctTexts.size());
    if (cache) {
        // A cache of names no longer shown would only grow: it starts afresh once it is much larger than needed.
        if (size_t(cache->size()) > 2 * distinctTexts.size() + 1024)
            cache->clear();
        for (const QString& text : distinctTexts) {
            auto known = cache->constFind(text);
            if (known == cache->cend())
                known = cache->insert(text, collator.sortKey(text));
            keys.push_back(known.value());
        }
    } else {
        for (const QString& text : distinctTexts)
            keys.push_back(collator.sortKey(text));
    }

    std::vector<int> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&keys](int a, int b) { return keys[size_t(a)].compare(keys[size_t(b)]) < 0; });
    std::vector<int> rankOfText(keys.size());
    int current = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        if (i > 0 && keys[size_t(order[i - 1])].compare(keys[size_t(order[i])]) != 0)
            ++current;
        rankOfText[size_t(order[i])] = current;
    }
    std::vector<int> rank(texts.size());
    for (size_t row = 0; row < texts.size(); ++row)
        rank[row] = rankOfText[size_t(textOfRow[row])];
    return rank;
}

// One row's texts in caseInsensitiveSearchForm(), each followed by a NUL. Nearly every text here is ASCII,
// whose form is its lower-case copy (NFC changes no ASCII text): those are folded while they are copied into
// one buffer, and a row with any other character goes the long way through the Unicode tables.
class SearchSegment
{
public:
    // False once a character outside ASCII was met; the segment is then incomplete.
    bool add(QStringView text)
    {
        for (const QChar c : text) {
            char16_t u = c.unicode();
            if (u >= 0x80)
                return false;
            if (u >= u'A' && u <= u'Z')
                u = char16_t(u + (u'a' - u'A'));
            m_units.append(u);
        }
        m_units.append(u'\0');
        return true;
    }
    // A host's destination as the Proxy Host column shows it: "10.0.0.1:8080".
    bool addDestination(const ProxyHost& host)
    {
        for (const QChar c : host.forwardHost) {
            char16_t u = c.unicode();
            if (u >= 0x80)
                return false;
            if (u >= u'A' && u <= u'Z')
                u = char16_t(u + (u'a' - u'A'));
            m_units.append(u);
        }
        m_units.append(u':');
        if (host.forwardPort < 0)
            m_units.append(u'-');
        char16_t digits[24];
        qsizetype count = 0;
        quint64 port = host.forwardPort < 0 ? 0 - quint64(host.forwardPort) : quint64(host.forwardPort);
        do {
            digits[count++] = char16_t(u'0' + port % 10);
            port /= 10;
        } while (port != 0);
        while (count > 0)
            m_units.append(digits[--count]);
        m_units.append(u'\0');
        return true;
    }
    void appendTo(QString& out) const
    {
        out.append(reinterpret_cast<const QChar*>(m_units.constData()), m_units.size());
    }

private:
    QVarLengthArray<char16_t, 256> m_units;
};

// The wildcard name of a host that serves a name, such as *.home.arpa for nas.home.arpa.
QString wildcardServing(const ProxyHost& host, const QString& key)
{
    QString best;
    for (const QString& name : host.domainNames) {
        const QString suffix = wildcardSuffix(domainKey(name));
        if (!suffix.isEmpty() && key.endsWith(u'.' + suffix) && suffix.size() + 2 > best.size())
            best = name;
    }
    return best;
}

} // namespace

DomainTableModel::DomainTableModel(ProxyStore* proxy, UniFiStore* unifi, ProxyAddressSource* address, QObject* parent)
    : QAbstractTableModel(parent)
    , m_proxy(proxy)
    , m_unifi(unifi)
    , m_address(address)
{
    if (m_unifi)
        m_join.setRecords(m_unifi->records(), m_address ? m_address->address() : ProxyAddress());
    if (m_proxy)
        m_join.setHosts(m_proxy->hosts());
    if (m_proxy)
        connect(m_proxy, &ProxyStore::hostsChanged, this, &DomainTableModel::reloadHosts);
    if (m_unifi)
        connect(m_unifi, &UniFiStore::recordsChanged, this, &DomainTableModel::reloadRecords);
    if (m_address)
        connect(m_address, &ProxyAddressSource::addressChanged, this, [this] {
            // The lookup's own progress changes no address.
            if (m_address->address() != m_join.address())
                reloadRecords();
        });
    rowsChanged();
}

DomainTableModel::~DomainTableModel() = default;

namespace {
// From this many hosts the names of a new list are indexed away from the window's thread.
constexpr qsizetype largeHostList = 2000;
} // namespace

void DomainTableModel::reloadHosts()
{
    QList<ProxyHost> hosts = m_proxy ? m_proxy->hosts() : QList<ProxyHost>();
    // An index still being made is of an older list: it is not taken.
    ++m_hostsGeneration;
    if (hosts.size() < largeHostList || m_join.keepsNames(hosts)) {
        beginResetModel();
        m_join.setHosts(std::move(hosts));
        rowsChanged();
        endResetModel();
        m_joinedGeneration = m_hostsGeneration;
        return;
    }
    // The rows stay those of the hosts before until the new list's names are indexed and looked up in the
    // records; joining them then takes a fraction of the time.
    takeIfLatest(this, &m_hostsGeneration, QtConcurrent::run([hosts, records = m_join.recordKeys()] {
                     return DomainJoin::indexNames(hosts, records);
                 }),
                 [this, hosts](std::shared_ptr<DomainJoin::HostNameIndex> index) {
                     beginResetModel();
                     m_join.setHosts(hosts, std::move(index));
                     rowsChanged();
                     endResetModel();
                     m_joinedGeneration = m_hostsGeneration;
                 });
}

bool DomainTableModel::isJoining() const
{
    return m_joinedGeneration != m_hostsGeneration;
}

void DomainTableModel::reloadRecords()
{
    beginResetModel();
    m_join.setRecords(m_unifi ? m_unifi->records() : QList<DNSRecord>(),
                      m_address ? m_address->address() : ProxyAddress());
    rowsChanged();
    endResetModel();
}

void DomainTableModel::rowsChanged()
{
    const size_t count = m_join.rows().size();
    m_hostTexts.assign(count, QString());
    m_hostTextMade.assign(count, 0);
    m_ranked.fill(false);
    for (std::vector<int>& ranks : m_ranks)
        std::vector<int>().swap(ranks);
    m_searchText.clear();
    std::vector<qsizetype>().swap(m_searchStarts);
    m_searchTextMade = false;

    const int attention = int(std::count_if(m_join.rows().cbegin(), m_join.rows().cend(), [](const DomainRow& row) {
        return DomainStatuses::needsAttention(row.status);
    }));
    if (attention != m_attentionCount) {
        m_attentionCount = attention;
        Q_EMIT attentionCountChanged(attention);
    }
}

int DomainTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_join.rows().size());
}

int DomainTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString DomainTableModel::hostText(int row) const
{
    if (row < 0 || size_t(row) >= m_join.rows().size())
        return QString();
    if (m_hostTextMade[size_t(row)])
        return m_hostTexts[size_t(row)];
    const DomainRow& r = m_join.rows()[size_t(row)];
    QString text;
    if (r.host >= 0) {
        const ProxyHost& host = m_join.hosts().at(r.host);
        text = host.destination();
        if (r.throughWildcard)
            //: The Proxy Host column of a name served through a wildcard: the destination, then the wildcard name.
            text = tr("%1 (via %2)").arg(text, domainToUnicode(wildcardServing(host, r.key)));
    }
    m_hostTexts[size_t(row)] = text;
    m_hostTextMade[size_t(row)] = 1;
    return text;
}

QString DomainTableModel::statusNote(int row) const
{
    if (row < 0 || size_t(row) >= m_join.rows().size())
        return QString();
    const DomainRow& r = m_join.rows()[size_t(row)];
    const QString recordNote = m_join.recordNote(r);
    if (r.status == DomainStatus::pointsElsewhere && !recordNote.isEmpty())
        return recordNote;
    return DomainStatuses::explanation(r.status);
}

QString DomainTableModel::displayText(int row, int column) const
{
    const DomainRow& r = m_join.rows()[size_t(row)];
    switch (column) {
    case DomainColumn:
        return r.domain;
    case ProxyHostColumn:
        return hostText(row);
    case DNSRecordColumn:
        return m_join.recordText(r);
    case StatusColumn:
        return DomainStatuses::title(r.status);
    }
    return QString();
}

QVariant DomainTableModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const DomainRow& r = m_join.rows()[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return displayText(index.row(), index.column());
    case Qt::ToolTipRole: {
        // Plain: the view's proxy makes it safe rich text and shows what is hidden in the names.
        QString tip;
        if (index.column() == StatusColumn)
            tip = statusNote(index.row());
        else if (index.column() == DNSRecordColumn && !m_join.recordNote(r).isEmpty())
            tip = m_join.recordText(r) + u'\n' + m_join.recordNote(r);
        else
            tip = displayText(index.row(), index.column());
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    case KeyRole:
        return r.key;
    case StatusRole:
        return int(r.status);
    }
    return {};
}

QVariant DomainTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case DomainColumn:
        return tr("Domain");
    case ProxyHostColumn:
        return tr("Proxy Host");
    case DNSRecordColumn:
        return tr("DNS Record");
    case StatusColumn:
        return tr("Status");
    }
    return {};
}

const std::vector<int>& DomainTableModel::sortRanks(int column) const
{
    if (column < 0 || column >= ColumnCount)
        column = DomainColumn;
    std::vector<int>& ranks = m_ranks[size_t(column)];
    if (m_ranked[size_t(column)])
        return ranks;
    const size_t count = m_join.rows().size();
    if (column == StatusColumn) {
        ranks.resize(count);
        for (size_t i = 0; i < count; ++i)
            ranks[i] = int(m_join.rows()[i].status);
    } else if (column == DomainColumn) {
        // Positions of a set of names still order any part of it: a change without new names needs no collation.
        ranks.resize(count);
        bool known = !m_domainRankOf.isEmpty();
        for (size_t i = 0; i < count && known; ++i) {
            const auto found = m_domainRankOf.constFind(m_join.rows()[i].key);
            if (found == m_domainRankOf.cend())
                known = false;
            else
                ranks[i] = found.value();
        }
        if (!known) {
            // Ordered as read: a Unicode name among its neighbours, not among the "xn--" names.
            std::vector<QString> keys(count);
            std::vector<QString> shown(count);
            for (size_t i = 0; i < count; ++i) {
                keys[i] = m_join.rows()[i].key;
                shown[i] = domainToUnicode(keys[i]);
            }
            ranks = rankTexts(shown, &m_domainSortKeys);
            m_domainRankOf.clear();
            m_domainRankOf.reserve(qsizetype(count));
            for (size_t i = 0; i < count; ++i)
                m_domainRankOf.insert(keys[i], ranks[i]);
        }
    } else {
        std::vector<QString> texts(count);
        for (size_t i = 0; i < count; ++i) {
            const DomainRow& r = m_join.rows()[i];
            texts[i] = column == DNSRecordColumn ? m_join.recordText(r) : hostText(int(i));
        }
        ranks = rankTexts(texts, nullptr);
    }
    m_ranked[size_t(column)] = true;
    return ranks;
}

void DomainTableModel::findMatches(const QString& foldedSearch, std::vector<char>& rows) const
{
    const size_t count = m_join.rows().size();
    rows.assign(count, foldedSearch.isEmpty() ? 1 : 0);
    if (foldedSearch.isEmpty())
        return;
    if (foldedSearch.contains(QChar(u'\0'))) {
        // The separator itself is searched for: each text on its own (no one types this).
        for (size_t row = 0; row < count; ++row) {
            for (int column : { DomainColumn, ProxyHostColumn, DNSRecordColumn }) {
                if (caseInsensitiveSearchForm(displayText(int(row), column)).contains(foldedSearch))
                    rows[row] = 1;
            }
        }
        return;
    }
    if (!m_searchTextMade) {
        m_searchStarts.reserve(count);
        m_searchText.reserve(qsizetype(count) * 64);
        for (size_t row = 0; row < count; ++row) {
            const DomainRow& r = m_join.rows()[row];
            const QString records = m_join.recordText(r);
            m_searchStarts.push_back(m_searchText.size());
            SearchSegment segment;
            const bool ascii = segment.add(r.domain)
                && (r.host >= 0 && !r.throughWildcard ? segment.addDestination(m_join.hosts().at(r.host))
                                                      : segment.add(hostText(int(row))))
                && segment.add(records);
            if (ascii) {
                segment.appendTo(m_searchText);
                continue;
            }
            for (const QString& text : { r.domain, hostText(int(row)), records })
                m_searchText += caseInsensitiveSearchForm(text) + QChar(u'\0');
        }
        m_searchText.squeeze();
        m_searchTextMade = true;
    }
    const QStringMatcher matcher(foldedSearch);
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = matcher.indexIn(m_searchText, from);
        if (at < 0)
            return;
        const auto next = std::upper_bound(m_searchStarts.begin(), m_searchStarts.end(), at);
        rows[size_t(next - m_searchStarts.begin() - 1)] = 1;
        if (next == m_searchStarts.end())
            return;
        from = *next;
    }
}

} // namespace norvane
