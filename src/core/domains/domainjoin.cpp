/*
 * Matches the names of proxy hosts with DNS records by domain key and gives each resulting name a
 * row with a status. The record side gathers the records of a key into one entry and judges
 * beforehand whether that entry reaches the proxy; the host side indexes exact and wildcard names
 * and picks a host for each. linkNames() ties both sides together by index, and rebuildRows()
 * turns the linked state into rows. Either setter may come first, and each ends by rebuilding the
 * rows, so their indexes fit the lists now stored. Record texts and notes are made later, on
 * request.
 */
#include "domains/domainjoin.h"

#include "common/domainname.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QVarLengthArray>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>

namespace norvane {

namespace {

// DomainJoin is no QObject, so the translation context is given by hand. It has to equal the
// context in the translation files, or the source text is returned untranslated.
QString tr(const char* text)
{
    return QCoreApplication::translate("norvane::DomainJoin", text);
}

// A few distinct type texts serve many records: the kind of each is worked out once.
class KindCache
{
public:
    // The list searched here grows by one per distinct type text, not per record. A type without a
    // kind is remembered too, as nullopt, so that it is not worked out again.
    std::optional<DNSRecordKind> kindOf(const DNSRecord& record)
    {
        for (const auto& [type, kind] : m_known) {
            if (type == record.type)
                return kind;
        }
        const std::optional<DNSRecordKind> kind = record.kind();
        m_known.append({ record.type, kind });
        return kind;
    }

private:
    QList<std::pair<QString, std::optional<DNSRecordKind>>> m_known;
};

// Records of other kinds join no entry, so a name that has only those counts as having no DNS
// record. An empty kind compares unequal to all four.
bool answersAddresses(std::optional<DNSRecordKind> kind)
{
    return kind == DNSRecordKind::a || kind == DNSRecordKind::aaaa || kind == DNSRecordKind::cname
        || kind == DNSRecordKind::forwardDomain;
}

} // namespace

void DomainJoin::setRecords(QList<DNSRecord> records, ProxyAddress address)
{
    // An index made from an earlier recordKeys() stops matching here and has its names looked up
    // anew. The first call gives 1, which leaves 0 free to mean no records.
    ++m_recordsGeneration;
    m_records = std::move(records);
    m_address = std::move(address);
    //: A record in the DNS Record column: its type, such as A or CNAME, and its value.
    m_recordFormat = tr("%1 %2");
    //: A forward-domain record in the DNS Record column: %1 is the DNS server it forwards to.
    m_forwardedFormat = tr("Forwarded %1");
    //: A disabled record in the DNS Record column.
    m_disabledFormat = tr("%1 (disabled)");
    m_entries.clear();
    m_entryOfKey.clear();
    const qsizetype count = m_records.size();
    m_entries.reserve(size_t(count));
    m_entryOfKey.reserve(count);
    // Both vectors run parallel to m_records.
    m_nextOfRecord.assign(size_t(count), -1);
    m_kindOfRecord.assign(size_t(count), -1);

    KindCache kinds;
    for (qsizetype i = 0; i < count; ++i) {
        const DNSRecord& record = m_records.at(i);
        // The kind is stored even for records that join no entry below, so kindOf() and targetOf()
        // accept any index into records().
        const std::optional<DNSRecordKind> kind = kinds.kindOf(record);
        if (kind)
            m_kindOfRecord[size_t(i)] = qint8(*kind);
        if (!answersAddresses(kind) || !record.domain || record.domain->isEmpty())
            continue;
        QString key = domainKey(*record.domain);
        // A key not seen before gets a Slot of -1, which is how a new name is recognised. The
        // reference holds only until the next insertion, which may move the contents of the hash.
        Slot& slot = m_entryOfKey[key];
        if (slot.index < 0) {
            slot.index = int(m_entries.size());
            NameEntry entry;
            entry.key = std::move(key);
            entry.first = int(i);
            m_entries.push_back(std::move(entry));
        } else {
            // Appends to the name's chain through its old last record. For a name with records 0
            // and 3, m_nextOfRecord[0] becomes 3 and last becomes 3, so a walk from first meets 0,
            // 3 and then -1.
            m_nextOfRecord[size_t(m_entries[size_t(slot.index)].last)] = int(i);
        }
        NameEntry& entry = m_entries[size_t(slot.index)];
        entry.last = int(i);
        // A disabled record stays in the chain, so that it is still shown, but has no say in the
        // verdict.
        if (!record.enabled)
            continue;
        switch (*kind) {
        case DNSRecordKind::a:
        case DNSRecordKind::aaaa:
            entry.hasAddress = true;
            break;
        case DNSRecordKind::cname:
            if (entry.cname < 0)
                entry.cname = int(i);
            break;
        case DNSRecordKind::forwardDomain:
            if (entry.forward < 0)
                entry.forward = int(i);
            break;
        default:
            break;
        }
    }
    // Verdicts wait until all entries are complete, because a CNAME may lead to a name whose
    // records come later in the list.
    for (NameEntry& entry : m_entries)
        entry.verdict = resolve(entry).verdict;
    // The entries have new positions, so the host names must be linked to them again before rows
    // are made.
    linkNames();
    rebuildRows();
}

// Mirrors the members of the join's host side, so that takeNames() can move them over. hostNames
// and firstNames grow together and stay parallel. The hosts in hostNames and wildcardHosts are
// still -1 here; preferHosts() fills them in.
struct DomainJoin::HostNameIndex
{
    QHash<QString, Slot> hostNameOfKey;
    std::vector<HostName> hostNames;
    std::vector<FirstName> firstNames;
    std::vector<ListedName> listedNames;
    QHash<QString, Slot> wildcardOfSuffix;
    std::vector<int> wildcardHosts;
    // The records' entry of each first name, looked up in the records of recordsGeneration; empty without.
    std::vector<int> entryOfFirstName;
    quint64 recordsGeneration = 0;
};

bool DomainJoin::keepsNames(const QList<ProxyHost>& hosts) const
{
    // The lists are the same shared data when a change left a host its names (enabled or disabled, another
    // destination).
    bool same = hosts.size() == m_hosts.size() && !m_listedNames.empty();
    for (qsizetype h = 0; same && h < hosts.size(); ++h) {
        const QStringList& now = hosts.at(h).domainNames;
        const QStringList& before = m_hosts.at(h).domainNames;
        // Comparing data pointers spares comparing the names. m_hosts still holds the old lists,
        // so their memory cannot have been reused for other names. Equal names in separate memory
        // count as changed, which costs a new index but gives the same rows.
        same = now.size() == before.size() && now.constData() == before.constData();
    }
    return same;
}

void DomainJoin::setHosts(QList<ProxyHost> hosts)
{
    if (keepsNames(hosts)) {
        m_hosts = std::move(hosts);
        // The indexed positions and the links to the records still hold, since every position has
        // the names it had. Only the enabled flags can alter the choice of host.
        preferHosts();
    } else {
        // The index is made while hosts is still filled, and m_hosts is replaced before
        // takeNames(), which reads the enabled flags from it. The empty RecordKeys leaves the
        // record lookup to linkNames().
        std::shared_ptr<HostNameIndex> names = indexNames(hosts, RecordKeys());
        m_hosts = std::move(hosts);
        takeNames(std::move(*names));
        linkNames();
    }
    rebuildRows();
}

// The index must have been made from this same list, because it holds positions in the list that
// are used unchecked. Its contents are moved out, so it cannot be passed a second time.
void DomainJoin::setHosts(QList<ProxyHost> hosts, std::shared_ptr<HostNameIndex> names)
{
    // What the join held before is let go on the thread pool: for a long list, freeing its hosts and their
    // index takes longer than joining the new ones.
    struct Before
    {
        QList<ProxyHost> hosts;
        HostNameIndex names;
        std::vector<DomainRow> rows;
    };
    auto before = std::make_shared<Before>();
    before->hosts = std::exchange(m_hosts, std::move(hosts));
    before->rows = std::move(m_rows);
    before->names.hostNameOfKey = std::move(m_hostNameOfKey);
    before->names.hostNames = std::move(m_hostNames);
    before->names.firstNames = std::move(m_firstNames);
    before->names.listedNames = std::move(m_listedNames);
    before->names.wildcardOfSuffix = std::move(m_wildcardOfSuffix);
    // Once moved into the task, the pointer has no other owner, so the reset frees everything on
    // the pool thread.
    QThreadPool::globalInstance()->start([before = std::move(before)]() mutable { before.reset(); });

    // Entry numbers mean something only for the records they were looked up in. When both
    // generations are 0, the size check still turns down an index that has names but no lookups.
    const bool linked
        = names->recordsGeneration == m_recordsGeneration && names->entryOfFirstName.size() == names->firstNames.size();
    const std::vector<int> entryOfFirstName = std::move(names->entryOfFirstName);
    takeNames(std::move(*names));
    // Names looked up in these very records already are not looked up again.
    linkNames(linked ? &entryOfFirstName : nullptr);
    rebuildRows();
}

DomainJoin::RecordKeys DomainJoin::recordKeys() const
{
    // The hash is implicitly shared, so the copy is cheap, and a later setRecords() leaves this
    // snapshot unchanged.
    return RecordKeys{ m_entryOfKey, m_recordsGeneration };
}

std::shared_ptr<DomainJoin::HostNameIndex> DomainJoin::indexNames(const QList<ProxyHost>& hosts,
                                                                  const RecordKeys& records)
{
    auto index = std::make_shared<HostNameIndex>();
    qsizetype names = 0;
    for (const ProxyHost& host : hosts)
        names += host.domainNames.size();
    index->hostNameOfKey.reserve(names);
    index->hostNames.reserve(size_t(names));
    index->firstNames.reserve(size_t(names));
    index->listedNames.reserve(size_t(names));
    for (qsizetype h = 0; h < hosts.size(); ++h) {
        for (const QString& name : hosts.at(h).domainNames) {
            QString key = domainKey(name);
            if (key.isEmpty())
                continue;
            ListedName listed;
            listed.host = int(h);
            if (isWildcardKey(key)) {
                const QString suffix = wildcardSuffix(key);
                if (suffix.isEmpty())
                    continue;
                // Wildcards are filed by suffix, *.home.arpa under home.arpa, the form in which
                // servingHost() looks them up.
                Slot& slot = index->wildcardOfSuffix[suffix];
                if (slot.index < 0) {
                    slot.index = int(index->wildcardHosts.size());
                    index->wildcardHosts.push_back(-1);
                }
                listed.wildcard = slot.index;
            } else {
                // The first name with a key creates the entry, and its spelling is the one the row
                // shows. Later names with that key add only a ListedName, which lets their hosts
                // compete in preferHosts().
                Slot& slot = index->hostNameOfKey[key];
                if (slot.index < 0) {
                    slot.index = int(index->hostNames.size());
                    index->hostNames.push_back(HostName{});
                    index->firstNames.push_back(FirstName{ slot.index, domainToUnicode(name), std::move(key) });
                }
                listed.hostName = slot.index;
            }
            index->listedNames.push_back(listed);
        }
    }
    if (records.generation != 0) {
        index->recordsGeneration = records.generation;
        // One number is stored per first name, in the same order, with -1 for a name without
        // records; linkNames() relies on that when it reads them by position.
        index->entryOfFirstName.reserve(index->firstNames.size());
        for (const FirstName& first : index->firstNames)
            index->entryOfFirstName.push_back(records.entryOfKey.value(first.key).index);
    }
    return index;
}

// m_hosts must already be the indexed list. The new host names have no record links or rows yet,
// so linkNames() and rebuildRows() have to follow.
void DomainJoin::takeNames(HostNameIndex&& names)
{
    m_hostNameOfKey = std::move(names.hostNameOfKey);
    m_hostNames = std::move(names.hostNames);
    m_firstNames = std::move(names.firstNames);
    m_listedNames = std::move(names.listedNames);
    m_wildcardOfSuffix = std::move(names.wildcardOfSuffix);
    m_wildcardHosts = std::move(names.wildcardHosts);
    preferHosts();
}

void DomainJoin::preferHosts()
{
    // Earlier choices are dropped first, as they may rest on other enabled flags.
    for (HostName& name : m_hostNames)
        name.host = -1;
    std::fill(m_wildcardHosts.begin(), m_wildcardHosts.end(), -1);
    for (const ListedName& listed : m_listedNames) {
        int& current = listed.hostName >= 0 ? m_hostNames[size_t(listed.hostName)].host
                                            : m_wildcardHosts[size_t(listed.wildcard)];
        // A choice is replaced only to go from a disabled host to an enabled one. If host 0 is
        // disabled and hosts 1 and 2 are enabled, a name all three list goes to 0, then to 1, and
        // stays there; if all are disabled it stays with 0.
        if (current < 0 || (!m_hosts.at(current).enabled && m_hosts.at(listed.host).enabled))
            current = listed.host;
    }
}

void DomainJoin::linkNames(const std::vector<int>* entryOfFirstName)
{
    // Without this reset, a name that no host lists any more would keep its old link and
    // rebuildRows() would give it no row of its own.
    for (NameEntry& entry : m_entries)
        entry.hostName = -1;
    for (size_t i = 0; i < m_firstNames.size(); ++i) {
        const FirstName& first = m_firstNames[i];
        const int entry = entryOfFirstName ? (*entryOfFirstName)[i] : m_entryOfKey.value(first.key).index;
        m_hostNames[size_t(first.hostName)].entry = entry;
        if (entry >= 0)
            m_entries[size_t(entry)].hostName = first.hostName;
    }
}

int DomainJoin::rowOf(const QString& name) const
{
    const QString key = domainKey(name);
    const int hostName = m_hostNameOfKey.value(key).index;
    // The host side is asked first because an entry linked to a host name has no row number of its
    // own.
    if (hostName >= 0)
        return m_hostNames[size_t(hostName)].row;
    const NameEntry* entry = entryOf(key);
    return entry ? entry->row : -1;
}

QList<int> DomainJoin::recordsOf(const QString& name) const
{
    QList<int> indexes;
    if (const NameEntry* entry = entryOf(domainKey(name))) {
        for (int i = entry->first; i >= 0; i = m_nextOfRecord[size_t(i)])
            indexes.append(i);
    }
    return indexes;
}

std::optional<DNSRecordKind> DomainJoin::kindOf(int record) const
{
    const qint8 kind = m_kindOfRecord[size_t(record)];
    return kind < 0 ? std::nullopt : std::optional<DNSRecordKind>(DNSRecordKind(kind));
}

std::optional<QString> DomainJoin::targetOf(int record) const
{
    const DNSRecord& r = m_records.at(record);
    switch (m_kindOfRecord[size_t(record)]) {
    case qint8(DNSRecordKind::a):
        return r.ipv4Address;
    case qint8(DNSRecordKind::aaaa):
        return r.ipv6Address;
    case qint8(DNSRecordKind::cname):
        return r.targetDomain;
    case qint8(DNSRecordKind::forwardDomain):
        return r.ipAddress;
    default:
        return r.target();
    }
}

// The row's index into the entries is used unchecked, so a row copied before the latest
// setRecords() must not be passed in.
QString DomainJoin::recordText(const DomainRow& row) const
{
    if (row.records < 0)
        return QString();
    const NameEntry& entry = m_entries[size_t(row.records)];
    describe(entry);
    return entry.text;
}

QString DomainJoin::recordNote(const DomainRow& row) const
{
    if (row.records < 0)
        return QString();
    const NameEntry& entry = m_entries[size_t(row.records)];
    describe(entry);
    return entry.note;
}

const DomainJoin::NameEntry* DomainJoin::entryOf(const QString& key) const
{
    const int index = m_entryOfKey.value(key).index;
    return index < 0 ? nullptr : &m_entries[size_t(index)];
}

DomainJoin::Outcome DomainJoin::judgeAddresses(const NameEntry& entry) const
{
    // An address of a family whose proxy address is not known can be neither confirmed nor faulted.
    Outcome outcome;
    bool match = false;
    bool mismatch = false;
    bool unknownFamily = false;
    for (int i = entry.first; i >= 0; i = m_nextOfRecord[size_t(i)]) {
        const DNSRecord& record = m_records.at(i);
        if (!record.enabled)
            continue;
        const std::optional<DNSRecordKind> kind = kindOf(i);
        if (kind != DNSRecordKind::a && kind != DNSRecordKind::aaaa)
            continue;
        const bool four = kind == DNSRecordKind::a;
        const QString value = (four ? record.ipv4Address : record.ipv6Address).value_or(QString());
        if ((four ? m_address.ipv4 : m_address.ipv6).isEmpty()) {
            unknownFamily = true;
        } else if (four ? m_address.isIPv4(value) : m_address.isIPv6(value)) {
            match = true;
        } else if (!mismatch) {
            mismatch = true;
            outcome.answer = value;
        }
    }
    if (match && !mismatch) {
        outcome.verdict = Verdict::reaches;
        return outcome;
    }
    outcome.reason = mismatch ? Reason::otherAddress : unknownFamily ? Reason::unknownFamily : Reason::noAddress;
    return outcome;
}

DomainJoin::Outcome DomainJoin::resolve(const NameEntry& entry) const
{
    // describe() tells this noAddress from the other use of the reason by checking m_address
    // again.
    if (m_address.isEmpty()) {
        Outcome unknown;
        unknown.reason = Reason::noAddress;
        return unknown;
    }
    // Address records of a name answer before its CNAME; a name with neither answers nothing of its own.
    const NameEntry* current = &entry;
    QVarLengthArray<const NameEntry*, maxCNAMEHops + 1> visited{ current };
    int hops = 0;
    while (!current->hasAddress && current->cname >= 0) {
        const QString target = m_records.at(current->cname).targetDomain.value_or(QString());
        Outcome stopped;
        stopped.answer = target;
        // Eight CNAME records may be followed, and needing a ninth ends the walk. As this comes
        // before the loop check, a loop of more than eight names is reported as too long.
        if (++hops > maxCNAMEHops) {
            stopped.reason = Reason::tooLong;
            return stopped;
        }
        const NameEntry* next = entryOf(domainKey(target));
        if (!next) {
            stopped.reason = Reason::outside;
            return stopped;
        }
        // Each key has one entry, so comparing pointers is enough. A CNAME that names itself is
        // caught on the first hop.
        if (std::find(visited.cbegin(), visited.cend(), next) != visited.cend()) {
            stopped.reason = Reason::loop;
            return stopped;
        }
        visited.append(next);
        current = next;
    }
    if (current->hasAddress)
        return judgeAddresses(*current);
    // The walk ended at a name without an enabled address or CNAME record, which may be the target
    // of a chain and not the name asked about.
    Outcome outcome;
    if (current->forward >= 0) {
        outcome.reason = Reason::forwarded;
        outcome.answer = m_records.at(current->forward).ipAddress.value_or(QString());
    } else {
        outcome.reason = Reason::disabled;
    }
    return outcome;
}

void DomainJoin::describe(const NameEntry& entry) const
{
    if (entry.described)
        return;
    // The text and note are kept until setRecords() replaces the entries; a change of hosts does
    // not affect them. They are written without a lock, so two threads must not ask for the same
    // entry at once.
    entry.described = true;
    for (int i = entry.first; i >= 0; i = m_nextOfRecord[size_t(i)]) {
        const DNSRecord& record = m_records.at(i);
        const std::optional<DNSRecordKind> kind = kindOf(i);
        const QString target = targetOf(i).value_or(QStringLiteral("\u2014"));
        const QString type = kind ? DNSRecordKinds::recordType(*kind) : record.recordType();
        QString part;
        if (kind == DNSRecordKind::forwardDomain)
            part = m_forwardedFormat.arg(target);
        else if (m_recordFormat == QLatin1StringView("%1 %2"))
            part = type + u' ' + target; // the untranslated form, without parsing it for every row
        else
            part = m_recordFormat.arg(type, target);
        if (!record.enabled)
            part = m_disabledFormat.arg(part);
        if (!entry.text.isEmpty())
            entry.text += QStringLiteral(", ");
        entry.text += part;
    }

    // An entry keeps only its verdict, so the reason and the answer are worked out again here, for
    // names that are actually shown.
    const Outcome outcome = resolve(entry);
    if (outcome.verdict == Verdict::reaches)
        return;
    switch (outcome.reason) {
    case Reason::none:
        break;
    case Reason::otherAddress:
        //: %1 is an IP address.
        entry.note = tr("The name answers %1, not the proxy's address.").arg(outcome.answer);
        break;
    case Reason::unknownFamily:
        entry.note = tr("The name answers only in an address family whose proxy address is not set.");
        break;
    case Reason::disabled:
        entry.note = tr("The name's records are disabled.");
        break;
    case Reason::forwarded:
        //: %1 is the address of a DNS server.
        entry.note = tr("Queries for the name are forwarded to the DNS server %1.").arg(outcome.answer);
        break;
    case Reason::outside:
        //: %1 is a domain name.
        entry.note = tr("The CNAME chain ends at %1, which has no record in this site.").arg(outcome.answer);
        break;
    case Reason::loop:
        entry.note = tr("The CNAME records of this name form a loop.");
        break;
    case Reason::tooLong:
        //: %1 is the largest number of CNAME records followed.
        entry.note = tr("The CNAME chain is longer than %1 records.").arg(maxCNAMEHops);
        break;
    case Reason::noAddress:
        entry.note
            = m_address.isEmpty() ? tr("The proxy's address is not known.") : tr("The name's records give no address.");
        break;
    }
}

std::pair<int, bool> DomainJoin::servingHost(const QString& key, int exact) const
{
    if (exact >= 0 && m_hosts.at(exact).enabled)
        return { exact, false };
    int disabledWildcard = -1;
    if (!m_wildcardOfSuffix.isEmpty()) {
        // For a.b.home.arpa this tries b.home.arpa, home.arpa and arpa in turn. The full name is
        // not tried, so *.home.arpa does not serve home.arpa itself.
        for (qsizetype dot = key.indexOf(u'.'); dot >= 0; dot = key.indexOf(u'.', dot + 1)) {
            const int slot = m_wildcardOfSuffix.value(key.mid(dot + 1)).index;
            if (slot < 0)
                continue;
            const int wildcard = m_wildcardHosts[size_t(slot)];
            if (m_hosts.at(wildcard).enabled)
                return { wildcard, true };
            if (disabledWildcard < 0)
                disabledWildcard = wildcard;
        }
    }
    if (exact >= 0)
        return { exact, false };
    return { disabledWildcard, disabledWildcard >= 0 };
}

// The entry must point into m_entries, since its index is taken from the distance to the start.
// The first status that applies wins: a disabled host shows as hostDisabled only when the name's
// records reach the proxy, and otherwise as noDNSRecord or pointsElsewhere.
DomainRow DomainJoin::makeRow(const QString& domain, const QString& key, int exactHost, const NameEntry* entry) const
{
    DomainRow row;
    row.domain = domain;
    row.key = key;
    std::tie(row.host, row.throughWildcard) = servingHost(key, exactHost);
    if (entry)
        row.records = int(entry - m_entries.data());
    if (row.host < 0)
        row.status = DomainStatus::noProxyHost;
    else if (!entry)
        row.status = DomainStatus::noDNSRecord;
    else if (entry->verdict != Verdict::reaches)
        row.status = DomainStatus::pointsElsewhere;
    else
        row.status = m_hosts.at(row.host).enabled ? DomainStatus::published : DomainStatus::hostDisabled;
    return row;
}

void DomainJoin::rebuildRows()
{
    m_rows.clear();
    m_rows.reserve(m_firstNames.size() + 16);
    // All rows of host names exist before the pieces run, so each piece writes only its own
    // elements and nothing moves under another thread.
    m_rows.resize(m_firstNames.size());
    // Each host name's row depends on the finished index alone: a long list is made in pieces on the thread
    // pool, with this thread taking part.
    const auto makeRows = [this](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            const FirstName& first = m_firstNames[i];
            const HostName& name = m_hostNames[size_t(first.hostName)];
            const NameEntry* entry = name.entry < 0 ? nullptr : &m_entries[size_t(name.entry)];
            m_rows[i] = makeRow(first.domain, first.key, name.host, entry);
        }
    };
    // With 10000 names the pieces start at 0, 4096 and 8192, and the last one is cut off at 10000.
    constexpr size_t piece = 4096;
    if (m_firstNames.size() <= piece) {
        makeRows(0, m_firstNames.size());
    } else {
        std::vector<size_t> starts;
        for (size_t begin = 0; begin < m_firstNames.size(); begin += piece)
            starts.push_back(begin);
        QtConcurrent::blockingMap(starts,
                                  [&](size_t begin) { makeRows(begin, std::min(m_firstNames.size(), begin + piece)); });
    }
    for (size_t i = 0; i < m_firstNames.size(); ++i)
        m_hostNames[size_t(m_firstNames[i].hostName)].row = int(i);
    // Names that only records send to the proxy: left over, or served through a wildcard.
    for (NameEntry& entry : m_entries) {
        // Cleared for every entry, because a name that had its own row may now be listed by a
        // host.
        entry.row = -1;
        if (entry.verdict != Verdict::reaches || entry.hostName >= 0)
            continue;
        entry.row = int(m_rows.size());
        const QString domain = m_records.at(entry.first).domain.value_or(entry.key);
        // No host lists this name exactly, hence -1: the row gets a wildcard's host or the status
        // noProxyHost.
        m_rows.push_back(makeRow(domainToUnicode(domain), entry.key, -1, &entry));
    }
}

} // namespace norvane
