/*
 * Describes four kinds of nginx server object (redirection hosts, streams, 404 hosts and access
 * lists) in one pattern: a list of fields for the generic codec, table and editor, and conversions
 * and checks of the kind's own. A record travels as a QVariantMap keyed by field key: fromValues()
 * builds the record and tidies it, toValues() turns it back, and problem() names the first thing
 * that keeps it from being saved. A property therefore has to be spelled alike in fields(),
 * toValues() and fromValues(). The field lists are static, built on first use and shared from then
 * on.
 */
#include "proxy/nginxkinds.h"

#include <QCoreApplication>

namespace norvane {

namespace {

// Sets the parts every field has and leaves the rest at the struct's defaults: no range, no
// options, writable and not optional. Callers that need more wrap the result in ranged() or set
// members on it before it goes into a list.
NginxField field(QString key, NginxField::Type type, QString label, bool column = false)
{
    NginxField f;
    f.key = std::move(key);
    f.type = type;
    f.label = std::move(label);
    f.column = column;
    return f;
}

// The range the server documents for the field, and the field's name in the sentence saying a value is outside it.
NginxField ranged(NginxField f, qint64 minimum, std::optional<qint64> maximum, QString rangeName)
{
    // The field comes in by value and goes out changed, so the call can be wrapped straight around
    // field(). A maximum of std::nullopt leaves the range open at the top.
    f.minimum = minimum;
    f.maximum = maximum;
    f.rangeName = std::move(rangeName);
    return f;
}

// A TCP or UDP port, which is always a table column. Port 0 lies outside the range, and
// ProxyStream::problem() uses the same limits of 1 and 65535, so the two have to change together.
NginxField port(QString key, QString label, QString rangeName)
{
    return ranged(field(std::move(key), NginxField::Type::Integer, std::move(label), true), 1, 65535,
                  std::move(rangeName));
}

// A certificate's id: zero for none, never negative.
NginxField certificateField(QString label, bool column)
{
    // The key is fixed here, so a kind can hold one certificate field at most. Whether the field
    // may be missing is not decided here: ProxyStream marks its own as optional, while the hosts
    // that use tlsFields() keep it required.
    return ranged(field(QStringLiteral("certificateId"), NginxField::Type::Certificate, std::move(label), column), 0,
                  std::nullopt, QCoreApplication::translate("norvane::NginxField", "certificate ID"));
}

// The on/off state is read-only as a field, so the body of a create or update does not carry it,
// and its label is empty. The value still passes through toValues() and fromValues() like the
// others.
NginxField enabledField()
{
    NginxField f = field(QStringLiteral("enabled"), NginxField::Type::Boolean, QString());
    f.readOnly = true;
    return f;
}

// The TLS switches that redirection and 404 hosts share.
QList<NginxField> tlsFields()
{
    // Each call builds a new list, which the callers append to their own. A switch added here must
    // also be added to toValues() and fromValues() of both RedirectionHost and DeadHost, since
    // those spell out their keys one by one.
    return {
        certificateField(QCoreApplication::translate("norvane::NginxField", "Certificate"), true),
        field(QStringLiteral("sslForced"), NginxField::Type::Boolean,
              QCoreApplication::translate("norvane::NginxField", "Force SSL")),
        field(QStringLiteral("http2Support"), NginxField::Type::Boolean,
              QCoreApplication::translate("norvane::NginxField", "HTTP/2 support")),
        field(QStringLiteral("hstsEnabled"), NginxField::Type::Boolean,
              QCoreApplication::translate("norvane::NginxField", "HSTS enabled")),
        field(QStringLiteral("hstsSubdomains"), NginxField::Type::Boolean,
              QCoreApplication::translate("norvane::NginxField", "HSTS subdomains")),
    };
}

// Trims the names, drops blank ones and keeps the first spelling of each, as domain names do not
// depend on case. For example { " Wiki.lan", "wiki.lan", "" } becomes { "Wiki.lan" }. The order is
// kept, which matters because untitled() shows the first name.
QStringList cleanNames(const QStringList& names)
{
    QStringList cleaned;
    for (const QString& name : names) {
        const QString trimmed = name.trimmed();
        if (!trimmed.isEmpty() && !cleaned.contains(trimmed, Qt::CaseInsensitive))
            cleaned.append(trimmed);
    }
    return cleaned;
}

// The first domain name stands for the whole host. The check for an empty list has to come first,
// since first() must not be called on an empty list.
QString untitled(const QStringList& names)
{
    return names.isEmpty() ? QCoreApplication::translate("norvane::NginxField", "Untitled host") : names.first();
}

} // namespace

// ---- Redirection hosts ----------------------------------------------------------------------------------

QString RedirectionHost::pluralTitle()
{
    return QCoreApplication::translate("norvane::RedirectionHost", "Redirection Hosts");
}

// There is no default label, so a compiler that checks switches over enums can point out an action
// added later. Deleted leaves the switch for the return at the end, which also gives the function
// a result on every path.
QString RedirectionHost::actionTitle(NginxAction action)
{
    switch (action) {
    case NginxAction::Created:
        return QCoreApplication::translate("norvane::RedirectionHost", "Redirection host created");
    case NginxAction::Updated:
        return QCoreApplication::translate("norvane::RedirectionHost", "Redirection host updated");
    case NginxAction::Enabled:
        return QCoreApplication::translate("norvane::RedirectionHost", "Redirection host enabled");
    case NginxAction::Disabled:
        return QCoreApplication::translate("norvane::RedirectionHost", "Redirection host disabled");
    case NginxAction::Deleted:
        break;
    }
    return QCoreApplication::translate("norvane::RedirectionHost", "Redirection host deleted");
}

QString RedirectionHost::goneMessage()
{
    return QCoreApplication::translate("norvane::RedirectionHost",
                                       "This redirection host no longer exists on the server.");
}

// The list is built by the first call and lives until the program ends, so callers may keep the
// reference. The labels are translated at that moment too: a translator installed after the first
// call does not change them.
const QList<NginxField>& RedirectionHost::fields()
{
    static const QList<NginxField> list = [] {
        // The server takes any code from 300 to 308; these four are the ones offered.
        NginxField code = ranged(field(QStringLiteral("forwardHttpCode"), NginxField::Type::Choice,
                                       QCoreApplication::translate("norvane::RedirectionHost", "HTTP code"), true),
                                 300, 308, QCoreApplication::translate("norvane::RedirectionHost", "HTTP code"));
        // The values are qint64 because fromValues() reads the code with toLongLong(), which gives
        // that same type.
        code.options = {
            { qint64(301), QCoreApplication::translate("norvane::RedirectionHost", "301 Moved Permanently") },
            { qint64(302), QCoreApplication::translate("norvane::RedirectionHost", "302 Found") },
            { qint64(307), QCoreApplication::translate("norvane::RedirectionHost", "307 Temporary Redirect") },
            { qint64(308), QCoreApplication::translate("norvane::RedirectionHost", "308 Permanent Redirect") },
        };
        NginxField scheme = field(QStringLiteral("forwardScheme"), NginxField::Type::Choice,
                                  QCoreApplication::translate("norvane::RedirectionHost", "Scheme"));
        // The value is what the record holds and the label is what the user sees. Only "Auto" is
        // translated; http and https are protocol names and read the same in every language.
        scheme.options = {
            { QStringLiteral("auto"), QCoreApplication::translate("norvane::RedirectionHost", "Auto") },
            { QStringLiteral("http"), QStringLiteral("http") },
            { QStringLiteral("https"), QStringLiteral("https") },
        };
        // The keys are those that toValues() writes and fromValues() reads. With a spelling that
        // differs, fromValues() would not find the value and would silently fall back to its
        // default.
        QList<NginxField> fields{
            field(QStringLiteral("domainNames"), NginxField::Type::DomainNames,
                  QCoreApplication::translate("norvane::RedirectionHost", "Domain names"), true),
            code,
            scheme,
            field(QStringLiteral("forwardDomainName"), NginxField::Type::Text,
                  QCoreApplication::translate("norvane::RedirectionHost", "Forward domain"), true),
            field(QStringLiteral("preservePath"), NginxField::Type::Boolean,
                  QCoreApplication::translate("norvane::RedirectionHost", "Preserve path")),
        };
        fields += tlsFields();
        fields += {
            field(QStringLiteral("blockExploits"), NginxField::Type::Boolean,
                  QCoreApplication::translate("norvane::RedirectionHost", "Block common exploits")),
            field(QStringLiteral("advancedConfig"), NginxField::Type::MultiLineText,
                  QCoreApplication::translate("norvane::RedirectionHost", "Advanced configuration")),
            enabledField(),
        };
        return fields;
    }();
    return list;
}

// Two sample records with distinct ids. The first keeps the class defaults for everything but its
// names and target; the second sets another code and scheme, and turns off both the path and the
// host itself, so that a disabled entry is among the samples.
QList<RedirectionHost> RedirectionHost::examples()
{
    RedirectionHost www;
    www.id = 1;
    www.domainNames = { QStringLiteral("www.home.arpa") };
    www.forwardDomainName = QStringLiteral("home.arpa");
    RedirectionHost old;
    old.id = 2;
    old.domainNames = { QStringLiteral("wiki-old.home.arpa") };
    old.forwardHttpCode = 302;
    old.forwardScheme = QStringLiteral("https");
    old.forwardDomainName = QStringLiteral("wiki.home.arpa");
    old.preservePath = false;
    old.enabled = false;
    return { www, old };
}

QString RedirectionHost::displayName() const
{
    return untitled(domainNames);
}

// Returns the first problem found, or an empty string when there is none. The parameter has no
// name because the stored record plays no part here; AccessList::problem() is the one that needs
// it.
QString RedirectionHost::problem(const RedirectionHost*) const
{
    // The names are cleaned before they are counted, so a list of blanks such as { " ", "" }
    // counts as no name at all.
    if (cleanNames(domainNames).isEmpty())
        return QCoreApplication::translate("norvane::RedirectionHost", "Enter at least one domain name.");
    if (forwardDomainName.trimmed().isEmpty())
        return QCoreApplication::translate("norvane::RedirectionHost", "Enter the domain to redirect to.");
    return {};
}

// Copies the members as they are, without trimming; the tidying happens in fromValues(). The id
// goes along although fields() does not list it, so that a record turned into values and back
// keeps its identity.
QVariantMap RedirectionHost::toValues() const
{
    return {
        { QStringLiteral("id"), id },
        { QStringLiteral("domainNames"), domainNames },
        { QStringLiteral("forwardHttpCode"), forwardHttpCode },
        { QStringLiteral("forwardScheme"), forwardScheme },
        { QStringLiteral("forwardDomainName"), forwardDomainName },
        { QStringLiteral("preservePath"), preservePath },
        { QStringLiteral("certificateId"), certificateId },
        { QStringLiteral("sslForced"), sslForced },
        { QStringLiteral("http2Support"), http2Support },
        { QStringLiteral("hstsEnabled"), hstsEnabled },
        { QStringLiteral("hstsSubdomains"), hstsSubdomains },
        { QStringLiteral("blockExploits"), blockExploits },
        { QStringLiteral("advancedConfig"), advancedConfig },
        { QStringLiteral("enabled"), enabled },
    };
}

// Accepts an incomplete map: a missing key gives zero, false or an empty text unless a default is
// passed. The names and the target domain are tidied here, so a record built this way holds no
// blank or repeated names.
RedirectionHost RedirectionHost::fromValues(const QVariantMap& v)
{
    RedirectionHost h;
    h.id = v.value(QStringLiteral("id")).toLongLong();
    h.domainNames = cleanNames(v.value(QStringLiteral("domainNames")).toStringList());
    // The member's own initial value is the fallback, which keeps the default in one place, the
    // class. It applies only when the key is missing: a value that is present but is not a number,
    // such as "abc", gives 0.
    h.forwardHttpCode = v.value(QStringLiteral("forwardHttpCode"), h.forwardHttpCode).toLongLong();
    h.forwardScheme = v.value(QStringLiteral("forwardScheme"), h.forwardScheme).toString();
    h.forwardDomainName = v.value(QStringLiteral("forwardDomainName")).toString().trimmed();
    h.preservePath = v.value(QStringLiteral("preservePath"), h.preservePath).toBool();
    h.certificateId = v.value(QStringLiteral("certificateId")).toLongLong();
    h.sslForced = v.value(QStringLiteral("sslForced")).toBool();
    h.http2Support = v.value(QStringLiteral("http2Support")).toBool();
    h.hstsEnabled = v.value(QStringLiteral("hstsEnabled")).toBool();
    h.hstsSubdomains = v.value(QStringLiteral("hstsSubdomains")).toBool();
    h.blockExploits = v.value(QStringLiteral("blockExploits")).toBool();
    // Not trimmed, unlike the domain: this is free text of several lines, and its spaces and line
    // breaks stay as they were typed.
    h.advancedConfig = v.value(QStringLiteral("advancedConfig")).toString();
    // A map that does not mention the state describes an enabled host. Without the explicit true,
    // a missing key would read as false and the host would appear disabled.
    h.enabled = v.value(QStringLiteral("enabled"), true).toBool();
    return h;
}

// ---- Streams --------------------------------------------------------------------------------------------

QString ProxyStream::pluralTitle()
{
    return QCoreApplication::translate("norvane::ProxyStream", "Streams");
}

QString ProxyStream::actionTitle(NginxAction action)
{
    switch (action) {
    case NginxAction::Created:
        return QCoreApplication::translate("norvane::ProxyStream", "Stream created");
    case NginxAction::Updated:
        return QCoreApplication::translate("norvane::ProxyStream", "Stream updated");
    case NginxAction::Enabled:
        return QCoreApplication::translate("norvane::ProxyStream", "Stream enabled");
    case NginxAction::Disabled:
        return QCoreApplication::translate("norvane::ProxyStream", "Stream disabled");
    case NginxAction::Deleted:
        break;
    }
    return QCoreApplication::translate("norvane::ProxyStream", "Stream deleted");
}

QString ProxyStream::goneMessage()
{
    return QCoreApplication::translate("norvane::ProxyStream", "This stream no longer exists on the server.");
}

// Built once, like RedirectionHost::fields(), with the labels translated at the first call.
// Streams have no domain names and none of the shared TLS switches, so the certificate is added on
// its own.
const QList<NginxField>& ProxyStream::fields()
{
    static const QList<NginxField> list = [] {
        // Streams on older servers have no certificate, so the field may be missing when read and
        // is left out of a body while it is 0. As payload() describes it, 0 is still sent when the
        // stored record holds another value: going from certificate 5 to none sends 0, while a
        // stream that never had one sends nothing.
        NginxField certificate
            = certificateField(QCoreApplication::translate("norvane::ProxyStream", "Certificate"), false);
        certificate.optional = true;
        certificate.defaultValue = qint64(0);
        return QList<NginxField>{
            port(QStringLiteral("incomingPort"), QCoreApplication::translate("norvane::ProxyStream", "Incoming port"),
                 QCoreApplication::translate("norvane::ProxyStream", "incoming port")),
            field(QStringLiteral("forwardingHost"), NginxField::Type::Text,
                  QCoreApplication::translate("norvane::ProxyStream", "Forward host"), true),
            port(QStringLiteral("forwardingPort"), QCoreApplication::translate("norvane::ProxyStream", "Forward port"),
                 QCoreApplication::translate("norvane::ProxyStream", "forward port")),
            field(QStringLiteral("tcpForwarding"), NginxField::Type::Boolean,
                  QCoreApplication::translate("norvane::ProxyStream", "TCP"), true),
            field(QStringLiteral("udpForwarding"), NginxField::Type::Boolean,
                  QCoreApplication::translate("norvane::ProxyStream", "UDP"), true),
            certificate,
            enabledField(),
        };
    }();
    return list;
}

// Two sample streams. The first leaves the protocol switches at the class defaults; the second
// sets both, so that a stream carrying TCP and UDP together is shown as well.
QList<ProxyStream> ProxyStream::examples()
{
    ProxyStream ssh;
    ssh.id = 1;
    ssh.incomingPort = 2222;
    ssh.forwardingHost = QStringLiteral("192.168.1.20");
    ssh.forwardingPort = 22;
    ProxyStream dns;
    dns.id = 2;
    dns.incomingPort = 5353;
    dns.forwardingHost = QStringLiteral("192.168.1.2");
    dns.forwardingPort = 53;
    dns.tcpForwarding = true;
    dns.udpForwarding = true;
    return { ssh, dns };
}

// A stream has no name of its own, so its incoming port identifies it. arg() writes the number
// without a thousands separator: 2222 gives "Port 2222".
QString ProxyStream::displayName() const
{
    //: A stream's name in lists: %1 is its incoming port.
    return QCoreApplication::translate("norvane::ProxyStream", "Port %1").arg(incomingPort);
}

// Checks the ports first, then the host, then the protocols, and returns the first message that
// applies or an empty string. The stored record is not needed, so the parameter stays unnamed.
QString ProxyStream::problem(const ProxyStream*) const
{
    // This also catches a port that was never entered, because fromValues() turns a missing or
    // unreadable number into 0. One message covers both ports, so it does not tell which of them
    // is wrong.
    if (incomingPort < 1 || incomingPort > 65535 || forwardingPort < 1 || forwardingPort > 65535)
        return QCoreApplication::translate("norvane::ProxyStream", "Enter ports from 1 to 65535.");
    if (forwardingHost.trimmed().isEmpty())
        return QCoreApplication::translate("norvane::ProxyStream", "Enter the host to forward to.");
    // fromValues() reads a missing switch as false, so a map with neither key ends up here as
    // well.
    if (!tcpForwarding && !udpForwarding)
        return QCoreApplication::translate("norvane::ProxyStream", "Choose TCP, UDP or both.");
    return {};
}

// The keys match those in fields(), plus the id. certificateId is put in even when it is 0;
// leaving it out for older servers is the codec's task, not this method's.
QVariantMap ProxyStream::toValues() const
{
    return {
        { QStringLiteral("id"), id },
        { QStringLiteral("incomingPort"), incomingPort },
        { QStringLiteral("forwardingHost"), forwardingHost },
        { QStringLiteral("forwardingPort"), forwardingPort },
        { QStringLiteral("tcpForwarding"), tcpForwarding },
        { QStringLiteral("udpForwarding"), udpForwarding },
        { QStringLiteral("certificateId"), certificateId },
        { QStringLiteral("enabled"), enabled },
    };
}

// The ports have no fallback of their own: a missing one becomes 0, which problem() then refuses.
// Only the host is trimmed, and a missing state counts as enabled.
ProxyStream ProxyStream::fromValues(const QVariantMap& v)
{
    ProxyStream s;
    s.id = v.value(QStringLiteral("id")).toLongLong();
    s.incomingPort = v.value(QStringLiteral("incomingPort")).toLongLong();
    s.forwardingHost = v.value(QStringLiteral("forwardingHost")).toString().trimmed();
    s.forwardingPort = v.value(QStringLiteral("forwardingPort")).toLongLong();
    s.tcpForwarding = v.value(QStringLiteral("tcpForwarding")).toBool();
    s.udpForwarding = v.value(QStringLiteral("udpForwarding")).toBool();
    s.certificateId = v.value(QStringLiteral("certificateId")).toLongLong();
    s.enabled = v.value(QStringLiteral("enabled"), true).toBool();
    return s;
}

// ---- 404 hosts ------------------------------------------------------------------------------------------

QString DeadHost::pluralTitle()
{
    return QCoreApplication::translate("norvane::DeadHost", "404 Hosts");
}

// Same shape as for the other hosts: Deleted leaves the switch and takes the return at the end.
QString DeadHost::actionTitle(NginxAction action)
{
    switch (action) {
    case NginxAction::Created:
        return QCoreApplication::translate("norvane::DeadHost", "404 host created");
    case NginxAction::Updated:
        return QCoreApplication::translate("norvane::DeadHost", "404 host updated");
    case NginxAction::Enabled:
        return QCoreApplication::translate("norvane::DeadHost", "404 host enabled");
    case NginxAction::Disabled:
        return QCoreApplication::translate("norvane::DeadHost", "404 host disabled");
    case NginxAction::Deleted:
        break;
    }
    return QCoreApplication::translate("norvane::DeadHost", "404 host deleted");
}

QString DeadHost::goneMessage()
{
    return QCoreApplication::translate("norvane::DeadHost", "This 404 host no longer exists on the server.");
}

// A 404 host forwards nowhere, so the list is the domain names, the shared TLS switches and the
// free configuration text. It is built once, on the first call.
const QList<NginxField>& DeadHost::fields()
{
    static const QList<NginxField> list = [] {
        QList<NginxField> fields{
            field(QStringLiteral("domainNames"), NginxField::Type::DomainNames,
                  QCoreApplication::translate("norvane::DeadHost", "Domain names"), true),
        };
        fields += tlsFields();
        fields += {
            field(QStringLiteral("advancedConfig"), NginxField::Type::MultiLineText,
                  QCoreApplication::translate("norvane::DeadHost", "Advanced configuration")),
            enabledField(),
        };
        return fields;
    }();
    return list;
}

QList<DeadHost> DeadHost::examples()
{
    DeadHost retired;
    retired.id = 1;
    retired.domainNames = { QStringLiteral("retired.home.arpa") };
    return { retired };
}

QString DeadHost::displayName() const
{
    return untitled(domainNames);
}

// The domain names are the only thing a 404 host must have. They are cleaned first, so blanks
// alone do not pass.
QString DeadHost::problem(const DeadHost*) const
{
    if (cleanNames(domainNames).isEmpty())
        return QCoreApplication::translate("norvane::DeadHost", "Enter at least one domain name.");
    return {};
}

// The TLS keys repeat those of tlsFields() and have to follow any change made there.
QVariantMap DeadHost::toValues() const
{
    return {
        { QStringLiteral("id"), id },
        { QStringLiteral("domainNames"), domainNames },
        { QStringLiteral("certificateId"), certificateId },
        { QStringLiteral("sslForced"), sslForced },
        { QStringLiteral("http2Support"), http2Support },
        { QStringLiteral("hstsEnabled"), hstsEnabled },
        { QStringLiteral("hstsSubdomains"), hstsSubdomains },
        { QStringLiteral("advancedConfig"), advancedConfig },
        { QStringLiteral("enabled"), enabled },
    };
}

// Reads missing values as zero, false or empty, apart from the state, which counts as enabled. The
// names are cleaned on the way in, so displayName() shows a trimmed one.
DeadHost DeadHost::fromValues(const QVariantMap& v)
{
    DeadHost h;
    h.id = v.value(QStringLiteral("id")).toLongLong();
    h.domainNames = cleanNames(v.value(QStringLiteral("domainNames")).toStringList());
    h.certificateId = v.value(QStringLiteral("certificateId")).toLongLong();
    h.sslForced = v.value(QStringLiteral("sslForced")).toBool();
    h.http2Support = v.value(QStringLiteral("http2Support")).toBool();
    h.hstsEnabled = v.value(QStringLiteral("hstsEnabled")).toBool();
    h.hstsSubdomains = v.value(QStringLiteral("hstsSubdomains")).toBool();
    h.advancedConfig = v.value(QStringLiteral("advancedConfig")).toString();
    h.enabled = v.value(QStringLiteral("enabled"), true).toBool();
    return h;
}

// ---- Access lists ---------------------------------------------------------------------------------------

QString AccessList::pluralTitle()
{
    return QCoreApplication::translate("norvane::AccessList", "Access Lists");
}

// Access lists have no enabled field, so there is no text of their own for switching on or off.
// Both actions share the "updated" sentence, which keeps the switch complete for every action
// named in it.
QString AccessList::actionTitle(NginxAction action)
{
    switch (action) {
    case NginxAction::Created:
        return QCoreApplication::translate("norvane::AccessList", "Access list created");
    case NginxAction::Deleted:
        return QCoreApplication::translate("norvane::AccessList", "Access list deleted");
    case NginxAction::Updated:
    case NginxAction::Enabled:
    case NginxAction::Disabled:
        break;
    }
    return QCoreApplication::translate("norvane::AccessList", "Access list updated");
}

QString AccessList::goneMessage()
{
    return QCoreApplication::translate("norvane::AccessList", "This access list no longer exists on the server.");
}

// Built once, on the first call. Users and rules are fields of their own types, each holding a
// list of maps whose keys toValues() and fromValues() have to share with the codec.
const QList<NginxField>& AccessList::fields()
{
    static const QList<NginxField> list = [] {
        // The server counts the proxy hosts that use the list. The field is therefore read-only
        // and never part of a body, and a server that does not send it is read as 0. The range has
        // no upper end; only a negative count falls outside it.
        NginxField count
            = ranged(field(QStringLiteral("proxyHostCount"), NginxField::Type::Integer,
                           QCoreApplication::translate("norvane::AccessList", "Proxy hosts"), true),
                     0, std::nullopt, QCoreApplication::translate("norvane::AccessList", "count of proxy hosts"));
        count.readOnly = true;
        count.optional = true;
        count.defaultValue = qint64(0);
        return QList<NginxField>{
            field(QStringLiteral("name"), NginxField::Type::Text,
                  QCoreApplication::translate("norvane::AccessList", "Name"), true),
            field(QStringLiteral("satisfyAny"), NginxField::Type::Boolean,
                  QCoreApplication::translate("norvane::AccessList", "Satisfy any"), true),
            field(QStringLiteral("passAuth"), NginxField::Type::Boolean,
                  QCoreApplication::translate("norvane::AccessList", "Pass authorization to host")),
            field(QStringLiteral("items"), NginxField::Type::Users,
                  QCoreApplication::translate("norvane::AccessList", "Users"), true),
            field(QStringLiteral("clients"), NginxField::Type::Clients,
                  QCoreApplication::translate("norvane::AccessList", "Rules"), true),
            count,
        };
    }();
    return list;
}

// The users have empty passwords, as they would when read from a server. Checked as a new list,
// this sample would be stopped with "Enter a password for alex."; checked against itself as the
// stored record, it passes.
QList<AccessList> AccessList::examples()
{
    AccessList family;
    family.id = 1;
    family.name = QStringLiteral("Family");
    family.items = { { QStringLiteral("alex"), QString() }, { QStringLiteral("sam"), QString() } };
    family.clients = { { QStringLiteral("allow"), QStringLiteral("192.168.1.0/24") },
                       { QStringLiteral("deny"), QStringLiteral("all") } };
    return { family };
}

QString AccessList::displayName() const
{
    return name.isEmpty() ? QCoreApplication::translate("norvane::AccessList", "Untitled list") : name;
}

// Takes the list as it was before editing, or null for a new one, and returns the first problem or
// an empty string. The stored list decides which users may go without a password: an empty one
// means keeping what the server has, which only works for a user it already knows. A list without
// users or rules is accepted.
QString AccessList::problem(const AccessList* original) const
{
    if (name.trimmed().isEmpty())
        return QCoreApplication::translate("norvane::AccessList", "Enter a name.");
    QStringList seen;
    for (const AccessListUser& user : items) {
        if (user.username.trimmed().isEmpty())
            return QCoreApplication::translate("norvane::AccessList", "Enter a name for every user.");
        // The comparison is exact, so "Alex" and "alex" are two users. fromValues() has trimmed
        // the names by then, which makes " alex" and "alex" the same name and lets this check find
        // them.
        if (seen.contains(user.username))
            return QCoreApplication::translate("norvane::AccessList", "Each user name may appear once.");
        seen.append(user.username);
        // The null test comes first, so a new list never reaches original->items and all its users
        // count as unknown. Users are matched by name alone: renaming "alex" to "alexa" makes a
        // new user, who needs a password even if the entry was there before.
        const bool known = original
            && std::any_of(original->items.cbegin(), original->items.cend(),
                           [&](const AccessListUser& old) { return old.username == user.username; });
        if (!known && user.password.isEmpty())
            //: %1 is a user name.
            return QCoreApplication::translate("norvane::AccessList", "Enter a password for %1.").arg(user.username);
    }
    for (const AccessListClient& client : clients)
        if (client.address.trimmed().isEmpty())
            return QCoreApplication::translate("norvane::AccessList", "Enter an address for every rule.");
    return {};
}

// Turns the users and rules into lists of maps, the form the Users and Clients field types
// describe. A typed password goes into the map as plain text; leaving it out of the settings is up
// to NginxCodec::write(), so this map should not be stored or logged directly.
QVariantMap AccessList::toValues() const
{
    QVariantList users;
    for (const AccessListUser& user : items)
        users.append(QVariantMap{ { QStringLiteral("username"), user.username },
                                  { QStringLiteral("password"), user.password } });
    QVariantList rules;
    for (const AccessListClient& client : clients)
        rules.append(QVariantMap{ { QStringLiteral("directive"), client.directive },
                                  { QStringLiteral("address"), client.address } });
    return {
        { QStringLiteral("id"), id },
        { QStringLiteral("name"), name },
        { QStringLiteral("satisfyAny"), satisfyAny },
        { QStringLiteral("passAuth"), passAuth },
        { QStringLiteral("items"), users },
        { QStringLiteral("clients"), rules },
        { QStringLiteral("proxyHostCount"), proxyHostCount },
    };
}

// Rebuilds the nested lists entry by entry and keeps their order. An entry that is not a map is
// not dropped: it reads as an empty map, and its blank user name or address is then reported by
// problem().
AccessList AccessList::fromValues(const QVariantMap& v)
{
    AccessList list;
    list.id = v.value(QStringLiteral("id")).toLongLong();
    list.name = v.value(QStringLiteral("name")).toString().trimmed();
    list.satisfyAny = v.value(QStringLiteral("satisfyAny")).toBool();
    list.passAuth = v.value(QStringLiteral("passAuth")).toBool();
    for (const QVariant& element : v.value(QStringLiteral("items")).toList()) {
        const QVariantMap user = element.toMap();
        // The user name is trimmed but the password is not, since spaces at its ends may be part
        // of it.
        list.items.append({ user.value(QStringLiteral("username")).toString().trimmed(),
                            user.value(QStringLiteral("password")).toString() });
    }
    for (const QVariant& element : v.value(QStringLiteral("clients")).toList()) {
        const QVariantMap client = element.toMap();
        const QString directive = client.value(QStringLiteral("directive")).toString();
        list.clients.append({ directive == QLatin1StringView("deny") ? directive : QStringLiteral("allow"),
                              client.value(QStringLiteral("address")).toString().trimmed() });
    }
    // A missing count becomes 0, the same value that fields() gives as the default.
    list.proxyHostCount = v.value(QStringLiteral("proxyHostCount")).toLongLong();
    return list;
}

} // namespace norvane
