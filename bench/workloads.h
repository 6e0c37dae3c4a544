#pragma once

#include "harness.h"

namespace norvane::bench {

// Each workload measures the project's own code path and returns its rows of the table.
QList<Result> decodeWorkload(const Sizes& sizes);
QList<Result> hostListWorkload(const Sizes& sizes);
QList<Result> dnsPagingWorkload(const Sizes& sizes);
QList<Result> dnsListWorkload(const Sizes& sizes);
QList<Result> startupWorkload(const Sizes& sizes);
QList<Result> memoryWorkload(const Sizes& sizes);
QList<Result> proxyConnectWorkload(const Sizes& sizes);
QList<Result> proxyStallWorkload(const Sizes& sizes);
QList<Result> keystrokeWorkload(const Sizes& sizes);
QList<Result> restoreStartupWorkload(const Sizes& sizes);
QList<Result> domainsWorkload(const Sizes& sizes);

// The child side of the memory workload: loads both stores from the given servers, shows them and
// prints its resident size.
int memoryChild(quint16 gatewayPort, quint16 proxyPort);

// The settings store of the start-up workload under a HOME: demo hosts and demo DNS records.
void writeStartupSettings(const QString& home, const Sizes& sizes);

QString sizeText(int count, const char* what);

} // namespace norvane::bench
