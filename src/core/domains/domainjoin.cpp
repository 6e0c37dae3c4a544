#include "domains/domainjoin.h"

#include "domains/domainname.h"

#include <QCoreApplication>
#include <QVarLengthArray>

namespace norvane {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("norvane::DomainJoin", text);
}

// A few distinct type texts serve many records: the kind of each is worked out once.
class KindCache
{
public:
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

bool answersAddresses(std::optional<DNSRecordKind> kind)
{
    return kind == DNSRecordKind::a || kind == DNSRecordKind::aaaa || kind == DNSRecordKind::cname
        || kind == DNSRecordKind::forwardDomain;
}

} // namespace

void DomainJoin::setRecords(QList<DNSRecord> records, ProxyAddress address)
{
    m_records = std::move(records);
    m_address = std::move(address);
    m_entries.clear();
    m_entryOfKey.clear();
    const qsizetype count = m_records.size();
    m_entries.reserve(size_t(count));
    m_entryOfKey.reserve(count);
    m_nextOfRecord.assign(size_t(count), -1);

    KindCache kinds;
    for (qsizetype i = 0; i < count; ++i) {
        const DNSRecord& record = m_records.at(i);
        const std::optional<DNSRecordKind> kind = kinds.kindOf(record);
        if (!answersAddresses(kind) || !record.domain || record.domain->isEmpty())
            continue;
        const QString key = domainKey(*record.domain);
        Slot& slot = m_entryOfKey[key];
        if (slot.index < 0) {
            slot.index = int(m_entries.size());
            NameEntry entry;
            entry.key = key;
            entry.first = int(i);
            m_entries.push_back(std::move(entry));
        } else {
            m_nextOfRecord[size_t(m_entries[size_t(slot.index)].last)] = int(i);
        }
        NameEntry& entry = m_entries[size_t(slot.index)];
        entry.last = int(i);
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
    for (NameEntry& entry : m_entries)
        entry.verdict = resolve(entry).verdict;
    rebuildRows();
}

void DomainJoin::setHosts(QList<ProxyHost> hosts)
{
    m_hosts = std::move(hosts);
    m_exactHosts.clear();
    m_wildcardHosts.clear();
    m_exactHosts.reserve(m_hosts.size());
    const auto prefer = [this](QHash<QString, Slot>& map, const QString& key, int host) {
        Slot& slot = map[key];
        if (slot.index < 0 || (!m_hosts.at(slot.index).enabled && m_hosts.at(host).enabled))
            slot.index = host;
    };
    for (qsizetype h = 0; h < m_hosts.size(); ++h) {
        for (const QString& name : m_hosts.at(h).domainNames) {
            const QString key = domainKey(name);
            if (key.isEmpty())
                continue;
            if (isWildcardKey(key)) {
                const QString suffix = wildcardSuffix(key);
                if (!suffix.isEmpty())
                    prefer(m_wildcardHosts, suffix, int(h));
            } else {
                prefer(m_exactHosts, key, int(h));
            }
        }
    }
    rebuildRows();
}

int DomainJoin::rowOf(const QString& name) const
{
    return m_rowOfKey.value(domainKey(name)).index;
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

const DomainJoin::NameEntry* DomainJoin::entryOf(const QString& key) const
{
    const int index = m_entryOfKey.value(key).index;
    return index < 0 ? nullptr : &m_entries[size_t(index)];
}

DomainJoin::Outcome DomainJoin::judgeAddresses(const NameEntry& entry) const
{
    // An address of a family whose proxy address is not known can be neither confirmed nor faulted.
    Outcome outcome;
    outcome.end = &entry;
    bool match = false;
    bool mismatch = false;
    bool unknownFamily = false;
    for (int i = entry.first; i >= 0; i = m_nextOfRecord[size_t(i)]) {
        const DNSRecord& record = m_records.at(i);
        if (!record.enabled)
            continue;
        const std::optional<DNSRecordKind> kind = record.kind();
        if (kind == DNSRecordKind::a) {
            const QString value = record.ipv4Address.value_or(QString());
            if (m_address.ipv4.isEmpty()) {
                unknownFamily = true;
            } else if (m_address.isIPv4(value)) {
                match = true;
            } else if (!mismatch) {
                mismatch = true;
                outcome.answer = value;
            }
        } else if (kind == DNSRecordKind::aaaa) {
            const QString value = record.ipv6Address.value_or(QString());
            if (m_address.ipv6.isEmpty()) {
                unknownFamily = true;
            } else if (m_address.isIPv6(value)) {
                match = true;
            } else if (!mismatch) {
                mismatch = true;
                outcome.answer = value;
            }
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
    if (m_address.isEmpty()) {
        Outcome unknown;
        unknown.reason = Reason::noAddress;
        unknown.end = &entry;
        return unknown;
    }
    // Address records of a name answer before its CNAME; a name with neither answers nothing of its own.
    const NameEntry* current = &entry;
    QVarLengthArray<const NameEntry*, maxCNAMEHops + 1> visited{ current };
    int hops = 0;
    while (!current->hasAddress && current->cname >= 0) {
        const QString target = m_records.at(current->cname).targetDomain.value_or(QString());
        Outcome stopped;
        stopped.end = current;
        stopped.answer = target;
        if (++hops > maxCNAMEHops) {
            stopped.reason = Reason::tooLong;
            return stopped;
        }
        const NameEntry* next = entryOf(domainKey(target));
        if (!next) {
            stopped.reason = Reason::outside;
            return stopped;
        }
        if (std::find(visited.cbegin(), visited.cend(), next) != visited.cend()) {
            stopped.reason = Reason::loop;
            return stopped;
        }
        visited.append(next);
        current = next;
    }
    if (current->hasAddress)
        return judgeAddresses(*current);
    Outcome outcome;
    outcome.end = current;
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
    entry.described = true;
    QStringList parts;
    for (int i = entry.first; i >= 0; i = m_nextOfRecord[size_t(i)]) {
        const DNSRecord& record = m_records.at(i);
        const std::optional<DNSRecordKind> kind = record.kind();
        const QString target = record.target().value_or(QStringLiteral("\u2014"));
        //: A record in the DNS Record column: its type, such as A or CNAME, and its value.
        QString part = kind == DNSRecordKind::forwardDomain ? tr("Forwarded %1").arg(target)
                                                            : tr("%1 %2").arg(record.recordType(), target);
        if (!record.enabled)
            //: A disabled record in the DNS Record column.
            part = tr("%1 (disabled)").arg(part);
        parts.append(part);
    }
    entry.text = parts.join(QStringLiteral(", "));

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

std::pair<int, bool> DomainJoin::servingHost(const QString& key) const
{
    const int exact = m_exactHosts.value(key).index;
    if (exact >= 0 && m_hosts.at(exact).enabled)
        return { exact, false };
    int disabledWildcard = -1;
    if (!m_wildcardHosts.isEmpty()) {
        for (qsizetype dot = key.indexOf(u'.'); dot >= 0; dot = key.indexOf(u'.', dot + 1)) {
            const int wildcard = m_wildcardHosts.value(key.mid(dot + 1)).index;
            if (wildcard < 0)
                continue;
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

void DomainJoin::addRow(const QString& domain, const QString& key)
{
    Slot& slot = m_rowOfKey[key];
    if (slot.index >= 0)
        return;
    slot.index = int(m_rows.size());
    DomainRow row;
    row.domain = domain;
    row.key = key;
    std::tie(row.host, row.throughWildcard) = servingHost(key);
    const NameEntry* entry = entryOf(key);
    if (entry) {
        describe(*entry);
        row.recordText = entry->text;
        row.recordNote = entry->note;
    }
    if (row.host < 0)
        row.status = DomainStatus::noProxyHost;
    else if (!entry)
        row.status = DomainStatus::noDNSRecord;
    else if (entry->verdict != Verdict::reaches)
        row.status = DomainStatus::pointsElsewhere;
    else
        row.status = m_hosts.at(row.host).enabled ? DomainStatus::published : DomainStatus::hostDisabled;
    m_rows.push_back(std::move(row));
}

void DomainJoin::rebuildRows()
{
    m_rows.clear();
    m_rowOfKey.clear();
    m_rows.reserve(size_t(m_exactHosts.size()) + 16);
    m_rowOfKey.reserve(m_exactHosts.size() + 16);
    for (const ProxyHost& host : std::as_const(m_hosts)) {
        for (const QString& name : host.domainNames) {
            const QString key = domainKey(name);
            if (!key.isEmpty() && !isWildcardKey(key))
                addRow(name, key);
        }
    }
    // Names that only records send to the proxy: left over, or served through a wildcard.
    for (const NameEntry& entry : m_entries) {
        if (entry.verdict == Verdict::reaches && !m_rowOfKey.contains(entry.key))
            addRow(m_records.at(entry.first).domain.value_or(entry.key), entry.key);
    }
}

} // namespace norvane
