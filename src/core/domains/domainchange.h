#pragma once

#include "domains/domainstatus.h"
#include "unifi/dnsrecord.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace norvane {

class DomainJoin;

// What the Domains page can do about a row, each for the rows of one status.
enum class DomainAction
{
    // An A record for the proxy's IPv4 address, and an AAAA record for its IPv6 address when one is set.
    createRecords,
    // The name's A and AAAA records answer the proxy's address (and are enabled).
    pointToProxy,
    // The name's A, AAAA and CNAME records go.
    deleteRecords,
};

namespace DomainActions {

inline constexpr std::array<DomainAction, 3> allCases{ DomainAction::createRecords, DomainAction::pointToProxy,
                                                       DomainAction::deleteRecords };

// "Create DNS Records", "Point to Proxy", "Delete DNS Records".
QString title(DomainAction action);
// The status whose rows the action is for.
DomainStatus status(DomainAction action);
// The action that fixes a status on the DNS side, if there is one ("Host Disabled" is fixed on the proxy side).
std::optional<DomainAction> fixing(DomainStatus status);

} // namespace DomainActions

// One request to the UniFi store.
struct DomainChange
{
    enum class Kind
    {
        create,
        update,
        remove,
    };
    Kind kind = Kind::create;
    // The row's name as the page shows it.
    QString domain;
    // The record to create, the record as it will be after the update, or the record to delete.
    DNSRecord record;
    // For an update, the record as it is now.
    DNSRecord before;

    // One line of the confirmation: "photos.home.arpa: new A record 192.168.1.2".
    QString description() const;
};

// The changes one action makes to the selected rows, and the selected rows of its status it cannot change.
struct DomainPlan
{
    DomainAction action = DomainAction::createRecords;
    QList<DomainChange> changes;
    // "nas.home.arpa: ..." for each row of the action's status that it leaves as it is, with the reason.
    QStringList leftAlone;
    // The names of the rows the plan acts on, each once.
    QStringList domains() const;

    // What the action would change for the given names (in any form); names without a row, and rows of
    // another status, are passed over.
    static DomainPlan make(DomainAction action, const DomainJoin& join, const QStringList& names);
};

// A change that did not happen, and why.
struct DomainFailure
{
    QString domain;
    QString reason;
};

// What running a plan did: how many changes went through, which failed, whether the user stopped it.
struct DomainRunResult
{
    int total = 0;
    int done = 0;
    QList<DomainFailure> failures;
    bool stopped = false;
};

// The TTL of the records the page creates, the one the DNS page starts a new record with.
inline constexpr qint64 defaultRecordTTL = 14400;

} // namespace norvane
