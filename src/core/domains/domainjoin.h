#pragma once

#include "domains/domainstatus.h"
#include "domains/proxyaddress.h"
#include "proxy/proxyhost.h"
#include "unifi/dnsrecord.h"

#include <QHash>
#include <QList>
#include <QString>
#include <memory>
#include <vector>

namespace norvane {

// One row of the Domains page: a name that a proxy host serves or that a DNS record sends to the proxy.
struct DomainRow
{
    // As the host (or, without one, the record) writes it, with its "xn--" labels in Unicode.
    QString domain;
    // domainKey(domain), the ACE form: what rows, hosts and records are matched by.
    QString key;
    DomainStatus status = DomainStatus::noDNSRecord;
    // The host that serves the name, as an index into DomainJoin::hosts(); -1 for none.
    int host = -1;
    // The host serves the name through a wildcard name such as *.home.arpa.
    bool throughWildcard = false;
    // The name's records in the join, -1 without any; DomainJoin::recordText() and recordNote() describe them.
    int records = -1;
};

// Joins the proxy hosts of the proxy manager with the DNS records of the selected site by domain name.
//
// The record side (which name answers what, following CNAME records) depends on the records and the proxy's
// address only and is worked out by setRecords(); setHosts() then only matches names, so a change of one host
// does not walk the records again, and a change that leaves every host its names (enabling, disabling, another
// destination) does not index the names again either. Names compare in domainKey() form. A host's wildcard name
// (*.home.arpa) serves every name below it but is no row of its own, since no record is made for it; an enabled host
// wins over a disabled one, and an exact name over a wildcard.
class DomainJoin
{
public:
    // The longest CNAME chain followed; a longer one, or one that loops, does not reach the proxy.
    static constexpr int maxCNAMEHops = 8;

    void setRecords(QList<DNSRecord> records, ProxyAddress address);
    void setHosts(QList<ProxyHost> hosts);

    // The hosts' names indexed: the longest part of setHosts() for a long list, and one that needs nothing
    // else of the join, so that it can be made on another thread beforehand.
    struct HostNameIndex;
    // The records' names as the join has them now, for indexNames() to look the hosts' names up in on another
    // thread (a copy that shares the join's data).
    struct RecordKeys;
    RecordKeys recordKeys() const;
    static std::shared_ptr<HostNameIndex> indexNames(const QList<ProxyHost>& hosts, const RecordKeys& records);
    // As setHosts(), with these very hosts' names indexed by indexNames().
    void setHosts(QList<ProxyHost> hosts, std::shared_ptr<HostNameIndex> names);
    // Whether setHosts() with this list keeps the index of names: every host has the names it had (as the
    // same shared lists), so only which host serves a name is asked again, which takes little time.
    bool keepsNames(const QList<ProxyHost>& hosts) const;

    const QList<ProxyHost>& hosts() const { return m_hosts; }
    const QList<DNSRecord>& records() const { return m_records; }
    const ProxyAddress& address() const { return m_address; }

    // Every host's names first (hosts in the store's order, each name once), then the names that only records
    // send to the proxy, in the records' order.
    const std::vector<DomainRow>& rows() const { return m_rows; }
    // The row of a name given in any form, or -1.
    int rowOf(const QString& name) const;
    // The name's own A, AAAA, CNAME and forward-domain records, as indexes into records(), in the store's order.
    QList<int> recordsOf(const QString& name) const;
    // A row's records as the DNS Record column shows them ("A 192.168.1.2"); empty without any. Made when
    // first asked for, so that rows nobody looks at cost no text.
    QString recordText(const DomainRow& row) const;
    // Why a row's records do not reach the proxy, when they do not; empty otherwise.
    QString recordNote(const DomainRow& row) const;

private:
    enum class Verdict
    {
        reaches,
        elsewhere,
    };
    // Why a name's answer is not the proxy's address.
    enum class Reason
    {
        none,
        otherAddress,
        unknownFamily,
        disabled,
        forwarded,
        outside,
        loop,
        tooLong,
        noAddress,
    };
    // The records of one name: a list threaded through m_nextOfRecord, and what it takes to judge them.
    struct NameEntry
    {
        QString key;
        int first = -1;
        int last = -1;
        int cname = -1; // the first enabled CNAME record
        int forward = -1; // the first enabled forward-domain record
        bool hasAddress = false; // an enabled A or AAAA record
        Verdict verdict = Verdict::elsewhere;
        int hostName = -1; // the name's entry in m_hostNames when a host lists it exactly
        int row = -1; // the name's row when only records give it one
        // Made when a row first shows the name.
        mutable bool described = false;
        mutable QString text;
        mutable QString note;
    };
    struct Outcome
    {
        Verdict verdict = Verdict::elsewhere;
        Reason reason = Reason::none;
        QString answer; // the address that is not the proxy's, or the CNAME target left unresolved
    };
    struct Slot
    {
        int index = -1;
    };
    // An exact name of the hosts: the host that serves it (the first enabled one listing it, else the first),
    // its records and its row.
    struct HostName
    {
        int host = -1;
        int entry = -1;
        int row = -1;
    };
    // A name as a host first lists it, in the hosts' order.
    struct FirstName
    {
        int hostName = -1;
        QString domain;
        QString key;
    };
    // Every name of every host in the hosts' order, with the exact name or wildcard slot it counts for.
    struct ListedName
    {
        int host = -1;
        int hostName = -1;
        int wildcard = -1;
    };

    Outcome resolve(const NameEntry& entry) const;
    Outcome judgeAddresses(const NameEntry& entry) const;
    void describe(const NameEntry& entry) const;
    const NameEntry* entryOf(const QString& key) const;
    std::optional<DNSRecordKind> kindOf(int record) const;
    std::optional<QString> targetOf(int record) const;
    // The host serving a name: an enabled exact name, else an enabled wildcard (the longest suffix first),
    // else a disabled exact name, else a disabled wildcard.
    std::pair<int, bool> servingHost(const QString& key, int exactHost) const;
    // The names of the hosts indexed anew (taken from an index made beforehand, or made here), and which host
    // serves each; preferHosts() only does the latter, for hosts whose names are the ones indexed.
    void takeNames(HostNameIndex&& names);
    void preferHosts();
    // Which host names have records: looked up in the records, or, given, each first name's entry.
    void linkNames(const std::vector<int>* entryOfFirstName = nullptr);
    void rebuildRows();
    DomainRow makeRow(const QString& domain, const QString& key, int exactHost, const NameEntry* entry) const;

    QList<ProxyHost> m_hosts;
    QList<DNSRecord> m_records;
    ProxyAddress m_address;
    // The DNS Record column's formats, translated once per list of records rather than once per row.
    QString m_recordFormat;
    QString m_forwardedFormat;
    QString m_disabledFormat;

    std::vector<NameEntry> m_entries; // in the order of each name's first record
    QHash<QString, Slot> m_entryOfKey;
    std::vector<int> m_nextOfRecord;
    std::vector<qint8> m_kindOfRecord; // a DNSRecordKind, or -1 for none

    QHash<QString, Slot> m_hostNameOfKey; // into m_hostNames
    std::vector<HostName> m_hostNames;
    std::vector<FirstName> m_firstNames;
    std::vector<ListedName> m_listedNames;
    QHash<QString, Slot> m_wildcardOfSuffix; // into m_wildcardHosts
    std::vector<int> m_wildcardHosts;
    std::vector<DomainRow> m_rows;
    // Counts setRecords() calls: an index made against older records is linked again here.
    quint64 m_recordsGeneration = 0;

public:
    struct RecordKeys
    {
        QHash<QString, Slot> entryOfKey;
        quint64 generation = 0; // 0: none, the names are not looked up beforehand
    };
};

} // namespace norvane
