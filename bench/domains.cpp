// The Domains page with large stores: the join of 10,000 hosts and 50,000 records, built once, then updated
// after one host changed; the page's rows after that change; and a search keystroke on the page.
#include "domains/domainfiltermodel.h"
#include "domains/domainjoin.h"
#include "domains/domainspage.h"
#include "domains/domainstore.h"
#include "domains/domaintablemodel.h"
#include "domains/proxyaddresssource.h"
#include "fixtures.h"
#include "proxy/proxystore.h"
#include "unifi/unifistore.h"
#include "workloads.h"

#include <QApplication>
#include <QTableView>
#include <QTemporaryDir>

namespace norvane::bench {

namespace {

const QString proxyIPv4 = QStringLiteral("192.168.1.2");

// The generated records share no names with the generated hosts; this gives every third host name a record
// (two of three to the proxy, the third elsewhere) and every tenth a CNAME to another host's name, and sends a
// few thousand names no host has to the proxy, so that every status and CNAME chains are in the join.
QList<DNSRecord> recordsFor(const QList<ProxyHost>& hosts, QList<DNSRecord> records)
{
    QStringList names;
    for (const ProxyHost& host : hosts)
        names += host.domainNames;
    qsizetype next = 0;
    const auto take = [&records, &next]() -> DNSRecord* { return next < records.size() ? &records[next++] : nullptr; };
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (i % 3 != 0 && i % 10 != 0)
            continue;
        DNSRecord* record = take();
        if (!record)
            break;
        const bool cname = i % 10 == 0 && i + 1 < names.size();
        record->type = cname ? QStringLiteral("CNAME_RECORD") : QStringLiteral("A_RECORD");
        record->enabled = true;
        record->domain = names[i];
        record->ttlSeconds = 3600;
        if (cname)
            record->targetDomain = names[i + 1];
        else
            record->ipv4Address = i % 9 == 6 ? QStringLiteral("10.9.9.9") : proxyIPv4;
    }
    for (int leftOver = 0; leftOver < 3000; ++leftOver) {
        DNSRecord* record = take();
        if (!record)
            break;
        record->type = QStringLiteral("A_RECORD");
        record->enabled = true;
        record->ipv4Address = proxyIPv4;
        record->ttlSeconds = 3600;
    }
    return records;
}

Result targetResult(const QString& workload, const QString& size)
{
    Result result;
    result.workload = workload;
    result.size = size;
    result.unit = QStringLiteral("ms");
    result.reference = 16;
    return result;
}

void touchVisibleRows(const QAbstractItemModel* model)
{
    const int rows = std::min(model->rowCount(), 40);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < model->columnCount(); ++column)
            model->index(row, column).data(Qt::DisplayRole);
    }
}

// The host whose enabled state the change flips: one in the middle of the list.
ProxyHost changedHost(const QList<ProxyHost>& hosts)
{
    return hosts.at(hosts.size() / 2);
}

} // namespace

QList<Result> domainsWorkload(const Sizes& sizes)
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    settings.setValue(QStringLiteral("demoHosts"), demoHosts(sizes.hosts));
    const QList<ProxyHost> hosts
        = ProxyHost::listFromJson(settings.value(QStringLiteral("demoHosts")).toByteArray(), KeyForm::PropertyNames);
    const QList<DNSRecord> records = recordsFor(hosts, DNSRecord::listFromJson(demoDNSRecords(sizes.records)));
    settings.setValue(QStringLiteral("demoDNSRecords"), DNSRecord::listToJson(records));
    const ProxyAddress address{ proxyIPv4, QString() };
    const QString size
        = sizeText(int(hosts.size()), "hosts") + QStringLiteral(", ") + sizeText(int(records.size()), "records");

    // The join alone, as the table model keeps it: built once, then told of the changed host list.
    QList<ProxyHost> changed = hosts;
    const qsizetype middle = changed.size() / 2;
    Result updated = targetResult(QStringLiteral("Domains: join after one host changed"), size);
    {
        DomainJoin join;
        join.setRecords(records, address);
        join.setHosts(hosts);
        updated.figure = medianMs(sizes.reps, [&] {
            changed[middle].enabled = !changed[middle].enabled;
            join.setHosts(changed);
        });
    }

    // The real page over the stores: from the store's signal until the page's rows are sorted and on screen.
    ProxyStore proxy(&settings);
    UniFiStore unifi(&settings);
    QElapsedTimer timer;
    std::vector<double> samples;
    QObject::connect(&proxy, &ProxyStore::hostsChanged, [&timer] { timer.start(); });
    DomainStore domains(&proxy, &unifi, &settings);
    domains.proxyAddress()->setUserAddress(proxyIPv4, QString());
    DomainsPage page(&domains);
    page.resize(900, 640);
    page.show();
    QApplication::processEvents();
    const QAbstractItemModel* rows = page.table()->model();
    QObject::connect(&proxy, &ProxyStore::hostsChanged, [&timer, &samples, rows] {
        touchVisibleRows(rows);
        samples.push_back(elapsedMs(timer));
    });
    Result pageUpdate = targetResult(QStringLiteral("Domains page: rows after one host changed"), size);
    for (int rep = 0; rep <= sizes.reps; ++rep) {
        QCoro::waitFor(proxy.toggle(changedHost(proxy.hosts())));
        if (rep == 0)
            samples.clear(); // the first round warms caches
    }
    pageUpdate.figure = median(samples);

    Result search = targetResult(QStringLiteral("Domains page: search keystroke → filtered, sorted rows"), size);
    const QString word = searchWord();
    std::vector<std::vector<double>> steps;
    QStringList texts;
    for (qsizetype i = 1; i <= word.size(); ++i)
        texts.append(word.left(i));
    for (qsizetype i = word.size() - 1; i >= 0; --i)
        texts.append(word.left(i));
    steps.resize(size_t(texts.size()));
    for (int rep = 0; rep <= sizes.reps; ++rep) {
        // Each round starts after a change of the hosts, so its first keystroke also makes the search texts.
        QCoro::waitFor(proxy.toggle(changedHost(proxy.hosts())));
        for (qsizetype i = 0; i < texts.size(); ++i) {
            QElapsedTimer step;
            step.start();
            page.setSearch(texts[i]);
            touchVisibleRows(rows);
            if (rep > 0)
                steps[size_t(i)].push_back(elapsedMs(step));
        }
    }
    for (const std::vector<double>& step : steps)
        search.figure = std::max(search.figure, median(step));

    if (proxy.hosts().size() != sizes.hosts || unifi.records().size() != sizes.records || rows->rowCount() == 0) {
        for (Result* result : { &updated, &pageUpdate, &search }) {
            result->valid = false;
            result->problem = QStringLiteral("the stores hold %1 hosts and %2 records, the page %3 rows")
                                  .arg(proxy.hosts().size())
                                  .arg(unifi.records().size())
                                  .arg(rows->rowCount());
        }
    }
    return { updated, pageUpdate, search };
}

} // namespace norvane::bench
