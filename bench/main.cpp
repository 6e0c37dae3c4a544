// norvane_bench: measures the application's own code paths and prints one table of figures against
// their floors or targets. scripts/bench runs it on a Release build; the test suite runs it with --smoke.
#include "workloads.h"

#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>

namespace norvane::bench {

// The fixed English locale gives "10,000 hosts" on every machine, whatever its own number format.
QString sizeText(int count, const char* what)
{
    return QLocale(QLocale::English).toString(count) + u' ' + QLatin1StringView(what);
}

} // namespace norvane::bench

// Reads the options, then takes one of three ways: act as the memory workload's child, write the
// start-up settings and stop, or run the chosen workloads and print their rows. The environment
// has to be set before QApplication is built, and the sizes have to be settled before anything
// that takes them.
int main(int argc, char* argv[])
{
    using namespace norvane::bench;
    // Qt picks its platform plugin while QApplication is constructed, so this must come first. A
    // platform named by the caller is kept; an unset or empty variable gets offscreen, which needs
    // no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The windows built here restore their saved logins as the application does: outside a session of the
    // bench's own (scripts/bench, the test suite) they get a bus that leads nowhere, never the user's
    // keychain.
    if (qgetenv("NORVANE_BENCH_PRIVATE_BUS") != "1")
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/norvane-bench-has-no-session-bus");
    // Qt derives the default settings location from these two names, so they are set before any
    // window or store can ask for it.
    QApplication::setOrganizationName(QStringLiteral("Norvane"));
    QApplication::setApplicationName(QStringLiteral("Norvane"));
    QApplication app(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Norvane benchmarks"));
    parser.addHelpOption();
    const QCommandLineOption hosts(QStringLiteral("hosts"),
                                   QStringLiteral("Hosts in the decode and host-list workloads."), QStringLiteral("n"),
                                   QStringLiteral("10000"));
    const QCommandLineOption records(QStringLiteral("records"),
                                     QStringLiteral("DNS records in the paging and DNS-list workloads."),
                                     QStringLiteral("n"), QStringLiteral("50000"));
    const QCommandLineOption startupHosts(QStringLiteral("startup-hosts"), QStringLiteral("Demo hosts at start-up."),
                                          QStringLiteral("n"), QStringLiteral("10000"));
    const QCommandLineOption startupRecords(QStringLiteral("startup-records"),
                                            QStringLiteral("Demo DNS records at start-up."), QStringLiteral("n"),
                                            QStringLiteral("10000"));
    const QCommandLineOption connectHosts(
        QStringLiteral("connect-hosts"),
        QStringLiteral("Comma-separated host counts served for connect and refresh; the stall uses the last."),
        QStringLiteral("n,m"), QStringLiteral("10000,50000"));
    const QCommandLineOption searchHosts(QStringLiteral("search-hosts"),
                                         QStringLiteral("Comma-separated host counts of the window's search."),
                                         QStringLiteral("n,m"), QStringLiteral("10000,50000"));
    const QCommandLineOption memoryHosts(QStringLiteral("memory-hosts"),
                                         QStringLiteral("Comma-separated host counts of the host-list memory rows."),
                                         QStringLiteral("n,m"), QStringLiteral("50000,100000"));
    const QCommandLineOption instantServer(
        QStringLiteral("instant-server"),
        QStringLiteral("The proxy manager answers at once instead of taking a 2.15 server's time (login, lists)."));
    const QCommandLineOption reps(QStringLiteral("reps"), QStringLiteral("Timed repetitions of each workload."),
                                  QStringLiteral("n"), QStringLiteral("15"));
    const QCommandLineOption smoke(QStringLiteral("smoke"),
                                   QStringLiteral("Tiny sizes and one repetition: shows that every workload runs."));
    const QCommandLineOption only(
        QStringLiteral("only"),
        QStringLiteral("Comma-separated workloads: decode, hosts, paging, dns, connect, stall, keystroke, startup, "
                       "restore, memory, domains."),
        QStringLiteral("names"));
    const QCommandLineOption child(QStringLiteral("memory-child"),
                                   QStringLiteral("Internal: the memory workload's child."),
                                   QStringLiteral("gateway-port,proxy-port"));
    const QCommandLineOption writeSettings(
        QStringLiteral("write-settings"),
        QStringLiteral("Write the start-up workload's settings store under this HOME and stop (for profiling)."),
        QStringLiteral("home"));
    parser.addOptions({ hosts, records, startupHosts, startupRecords, reps, smoke, only, child, writeSettings });
    parser.addOptions({ connectHosts, searchHosts, memoryHosts, instantServer });
    // Ends the program itself after --help or on an unknown option, so the code below sees only
    // options that parsed.
    parser.process(app);

    // Comes before the sizes are worked out, as the child needs only its ports. A port left out
    // reads as an empty text and becomes 0.
    if (parser.isSet(child)) {
        const QStringList ports = parser.value(child).split(u',');
        return memoryChild(ports.value(0).toUShort(), ports.value(1).toUShort());
    }

    Sizes sizes;
    // The five values fill hosts, records, startupHosts, startupRecords and reps in the order of
    // declaration, so reordering the fields of Sizes would silently change them. The remaining
    // fields keep their defaults here.
    if (parser.isSet(smoke))
        sizes = Sizes{ 200, 500, 50, 50, 1 };
    // An option given by the user wins even under --smoke; without --smoke the option's own
    // default applies. So --smoke --hosts 1000 runs 1000 hosts with 500 records. The four fields
    // after this one follow the same rule.
    if (parser.isSet(hosts) || !parser.isSet(smoke))
        sizes.hosts = parser.value(hosts).toInt();
    if (parser.isSet(records) || !parser.isSet(smoke))
        sizes.records = parser.value(records).toInt();
    if (parser.isSet(startupHosts) || !parser.isSet(smoke))
        sizes.startupHosts = parser.value(startupHosts).toInt();
    if (parser.isSet(startupRecords) || !parser.isSet(smoke))
        sizes.startupRecords = parser.value(startupRecords).toInt();
    // At least one repetition, since the medians need a sample: 0, a negative number or a text
    // that is no number all become 1.
    if (parser.isSet(reps) || !parser.isSet(smoke))
        sizes.reps = std::max(1, parser.value(reps).toInt());
    // Set before the options are read below, so that a list given along with --smoke still
    // replaces this one.
    if (parser.isSet(smoke))
        sizes.connectHosts = sizes.searchHosts = sizes.memoryHosts = { 100, 200 };
    // Applies the rule of the single sizes to a list: under --smoke an option not given leaves the
    // list alone, otherwise the list is replaced as a whole. Empty parts are dropped, so
    // "100,,200" gives 100 and 200.
    const auto counts = [&](const QCommandLineOption& option, QList<int>& into) {
        if (!parser.isSet(option) && parser.isSet(smoke))
            return;
        into.clear();
        for (const QString& count : parser.value(option).split(u',', Qt::SkipEmptyParts))
            into.append(count.toInt());
    };
    counts(connectHosts, sizes.connectHosts);
    counts(searchHosts, sizes.searchHosts);
    counts(memoryHosts, sizes.memoryHosts);
    // Tiny sizes have no server time worth waiting for.
    sizes.instantServer = parser.isSet(instantServer) || parser.isSet(smoke);

    // Placed after the sizes because the settings are written for them: --startup-hosts and
    // --startup-records take effect here too.
    if (parser.isSet(writeSettings)) {
        writeStartupSettings(parser.value(writeSettings), sizes);
        return 0;
    }

    // Names are compared exactly, spaces included, so the list is written as "dns,hosts". Without
    // --only the list is empty and every workload is wanted.
    const QStringList selected = parser.isSet(only) ? parser.value(only).split(u',') : QStringList();
    const auto wanted
        = [&](const char* name) { return selected.isEmpty() || selected.contains(QLatin1StringView(name)); };

    QList<Result> results;
    // The order here is the order of running and of the table's rows, whatever order --only names
    // them in. A new workload needs the shared signature, an entry here and its name in the help
    // text of --only.
    const struct
    {
        const char* name;
        QList<Result> (*run)(const Sizes&);
    } workloads[] = {
        { "decode", decodeWorkload },
        { "hosts", hostListWorkload },
        { "paging", dnsPagingWorkload },
        { "dns", dnsListWorkload },
        { "startup", startupWorkload },
        { "memory", memoryWorkload },
        // What users wait for against a server.
        { "connect", proxyConnectWorkload },
        { "stall", proxyStallWorkload },
        { "keystroke", keystrokeWorkload },
        { "restore", restoreStartupWorkload },
        { "domains", domainsWorkload },
    };
    for (const auto& workload : workloads) {
        if (!wanted(workload.name))
            continue;
        // Progress goes to stderr, so that stdout holds nothing but the table and can be
        // redirected as it is.
        std::fprintf(stderr, "norvane_bench: %s…\n", workload.name);
        results += workload.run(sizes);
    }
    printTable(results);
    // Only a row without a valid result makes the exit status 1; a missed goal or an error of the
    // application shows in the table and leaves it 0. The check follows the printing, so the table
    // is complete either way.
    for (const Result& result : results) {
        if (!result.valid)
            return 1;
    }
    return 0;
}
