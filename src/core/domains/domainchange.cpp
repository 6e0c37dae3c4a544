/*
 * Works out which DNS records to create, update or delete for a list of names, and words the
 * result for the user to confirm; nothing is carried out here. DomainPlan::make() finds each
 * name's row in the join, passes over rows whose status is not the one the action fixes, and
 * gathers changes along with reasons for names it leaves alone. DomainActions::status() holds the
 * pairing of action and status, which fixing() searches backwards.
 */
#include "domains/domainchange.h"

#include "common/domainname.h"
#include "domains/domainjoin.h"

#include <QCoreApplication>
#include <QUuid>

namespace norvane {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("norvane::DomainChange", text);
}

QString recordText(const DNSRecord& record)
{
    //: A record in a list of changes: its type, such as A, and its value.
    QString text = tr("%1 %2").arg(record.recordType(), record.target().value_or(QStringLiteral("\u2014")));
    if (!record.enabled)
        text = tr("%1 (disabled)").arg(text);
    return text;
}

// The record is filed under the row's key, while the confirmation shows the row's domain, which
// the change carries separately. Each call draws a new random id, so two records made for one name
// stay distinct.
DNSRecord newRecord(const QString& key, DNSRecordKind kind, const QString& address)
{
    DNSRecord record;
    record.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    record.type = DNSRecordKinds::rawValue(kind);
    record.enabled = true;
    record.domain = key;
    record.setTarget(address);
    record.ttlSeconds = defaultRecordTTL;
    return record;
}

} // namespace

QString DomainActions::title(DomainAction action)
{
    switch (action) {
    case DomainAction::createRecords:
        return QCoreApplication::translate("norvane::DomainAction", "Create DNS Records");
    case DomainAction::pointToProxy:
        return QCoreApplication::translate("norvane::DomainAction", "Point to Proxy");
    case DomainAction::deleteRecords:
        return QCoreApplication::translate("norvane::DomainAction", "Delete DNS Records");
    }
    return QString();
}

DomainStatus DomainActions::status(DomainAction action)
{
    switch (action) {
    case DomainAction::createRecords:
        return DomainStatus::noDNSRecord;
    case DomainAction::pointToProxy:
        return DomainStatus::pointsElsewhere;
    case DomainAction::deleteRecords:
        return DomainStatus::noProxyHost;
    }
    return DomainStatus::noDNSRecord;
}

// Derived from status() so that the two directions cannot disagree. A status paired with no action
// gives nothing; if two actions shared one, the first in allCases would win.
std::optional<DomainAction> DomainActions::fixing(DomainStatus status)
{
    for (DomainAction action : allCases) {
        if (DomainActions::status(action) == status)
            return action;
    }
    return std::nullopt;
}

// Only an update reads the before record; create and remove leave it default-constructed, and for
// a removal the record itself is the one to be deleted.
QString DomainChange::description() const
{
    switch (kind) {
    case Kind::create:
        //: A line of the confirmation: the domain, then the record that will be created, such as "A 192.168.1.2".
        return tr("%1: new record %2").arg(domain, recordText(record));
    case Kind::update:
        //: A line of the confirmation: the domain, the record as it is, then its new value.
        return tr("%1: %2 \u2192 %3").arg(domain, recordText(before), recordText(record));
    case Kind::remove:
        //: A line of the confirmation: the domain, then the record that will be deleted.
        return tr("%1: delete %2").arg(domain, recordText(record));
    }
    return QString();
}

// A name can have several changes, such as a new A and a new AAAA record, but is listed once, in
// the order of its first change.
QStringList DomainPlan::domains() const
{
    QStringList names;
    for (const DomainChange& change : changes) {
        if (!names.contains(change.domain))
            names.append(change.domain);
    }
    return names;
}

DomainPlan DomainPlan::make(DomainAction action, const DomainJoin& join, const QStringList& names)
{
    DomainPlan plan;
    plan.action = action;
    const DomainStatus wanted = DomainActions::status(action);
    const ProxyAddress& address = join.address();
    // Holds row keys rather than the names passed in, so two spellings that lead to the same row
    // are planned once.
    QStringList seen;
    for (const QString& name : names) {
        const int rowIndex = join.rowOf(name);
        if (rowIndex < 0)
            continue;
        const DomainRow& row = join.rows()[size_t(rowIndex)];
        // A name whose row no longer has the status this action fixes is passed over without a
        // reason in leftAlone.
        if (row.status != wanted || seen.contains(row.key))
            continue;
        seen.append(row.key);
        const auto leaveAlone = [&](const QString& reason) {
            //: A line of the confirmation: a name the action does not change, and why.
            plan.leftAlone.append(tr("%1: %2").arg(row.domain, reason));
        };

        switch (action) {
        case DomainAction::createRecords:
            if (address.isEmpty()) {
                leaveAlone(tr("the proxy's address is not known"));
                // Leaves the switch only, so the names after this one still get their own line.
                break;
            }
            if (!address.ipv4.isEmpty())
                plan.changes.append({ DomainChange::Kind::create, row.domain,
                                      newRecord(row.key, DNSRecordKind::a, address.ipv4), DNSRecord() });
            if (!address.ipv6.isEmpty())
                plan.changes.append({ DomainChange::Kind::create, row.domain,
                                      newRecord(row.key, DNSRecordKind::aaaa, address.ipv6), DNSRecord() });
            break;

        case DomainAction::pointToProxy: {
            // Compared with the size after the loop to tell whether this name added anything: 2
            // before and 2 after means it is left alone, whatever earlier names contributed.
            const qsizetype before = plan.changes.size();
            // Shown only when no record of the name gets a change; one updated record is enough to
            // drop it.
            QString unchangeable;
            for (const int index : join.recordsOf(row.key)) {
                const DNSRecord& record = join.records().at(index);
                const std::optional<DNSRecordKind> kind = record.kind();
                // An empty kind equals none of the kinds compared here, so such a record is
                // neither changed nor given a reason.
                if (kind == DNSRecordKind::a || kind == DNSRecordKind::aaaa) {
                    const bool four = kind == DNSRecordKind::a;
                    const QString& proxy = four ? address.ipv4 : address.ipv6;
                    const QString current = record.target().value_or(QString());
                    if (proxy.isEmpty()) {
                        // Overwrites a reason found earlier, whereas the CNAME and forwarding
                        // reasons below only fill an empty one. A missing proxy address therefore
                        // wins in whichever order the records come.
                        unchangeable = four ? tr("the proxy has no IPv4 address for its A record")
                                            : tr("the proxy has no IPv6 address for its AAAA record");
                        continue;
                    }
                    const bool pointing = four ? address.isIPv4(current) : address.isIPv6(current);
                    // A record with the right address still gets a change when it is disabled,
                    // since it has to be switched on.
                    if (pointing && record.enabled)
                        continue;
                    // Starting from a copy keeps the record's id, TTL and other fields; only the
                    // target and the enabled flag are set. The untouched original goes along as
                    // the before record.
                    DNSRecord updated = record;
                    updated.setTarget(proxy);
                    updated.enabled = true;
                    plan.changes.append({ DomainChange::Kind::update, row.domain, updated, record });
                } else if (kind == DNSRecordKind::cname && unchangeable.isEmpty()) {
                    unchangeable = tr("its CNAME record points to another name; change it on the DNS Records page");
                } else if (kind == DNSRecordKind::forwardDomain && unchangeable.isEmpty()) {
                    unchangeable = tr("it is forwarded to another DNS server; change it on the DNS Records page");
                }
            }
            if (plan.changes.size() == before)
                leaveAlone(unchangeable.isEmpty() ? tr("there is nothing Norvane can change") : unchangeable);
            break;
        }

        case DomainAction::deleteRecords:
            for (const int index : join.recordsOf(row.key)) {
                const DNSRecord& record = join.records().at(index);
                const std::optional<DNSRecordKind> kind = record.kind();
                // Other records of the name, such as a forwarded domain, are not deleted.
                if (kind == DNSRecordKind::a || kind == DNSRecordKind::aaaa || kind == DNSRecordKind::cname)
                    plan.changes.append({ DomainChange::Kind::remove, row.domain, record, DNSRecord() });
            }
            break;
        }
    }
    return plan;
}

} // namespace norvane
