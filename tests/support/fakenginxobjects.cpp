/*
 * Answers API requests for redirection hosts, streams, dead hosts, access lists and the audit log
 * from objects held in memory, following the differences between versions 2.11, 2.12 and 2.15,
 * which the version callback reports as 11, 12 and 15. A request whose path owns accepts goes to
 * handle, which picks the operation by path and method. Creates and updates pass validate before
 * they touch the store, and successful changes add an audit entry. Stored objects keep real
 * booleans and plain passwords; render works on a copy and gives it the shape the current version
 * would send. Tests can also change the store directly, and those changes leave no audit entry.
 */
#include "fakenginxobjects.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QRegularExpression>

namespace norvane::test {

namespace {

using Kind = FakeNginxObjects::Kind;

// isDouble holds for every JSON number, so the variant type decides: 8080 is held as a 64-bit
// integer and passes, 80.5 is held as a double and fails.
bool isInteger(const QJsonValue& value)
{
    return value.isDouble() && value.toVariant().typeId() == QMetaType::LongLong;
}

// UTC with a resolution of one second, so two changes within the same second carry the same time.
QString now()
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Shared by redirection hosts and dead hosts: validate accepts these keys for both, and create
// sets each of them to false when the body leaves it out.
const QStringList tlsBooleans = { QStringLiteral("ssl_forced"), QStringLiteral("hsts_enabled"),
                                  QStringLiteral("hsts_subdomains"), QStringLiteral("http2_support") };

// Built from tlsBooleans, which must stay above it because objects of one source file are
// initialised from top to bottom. validate demands true or false for these keys, and render turns
// them into 1 or 0 for 2.11. A new boolean field has to be added here to get both.
const QStringList booleans = tlsBooleans
    + QStringList{ QStringLiteral("preserve_path"),  QStringLiteral("block_exploits"), QStringLiteral("enabled"),
                   QStringLiteral("tcp_forwarding"), QStringLiteral("udp_forwarding"), QStringLiteral("satisfy_any"),
                   QStringLiteral("pass_auth") };

// Maps the path segment captured by routePattern to its kind. handle dereferences the result
// unchecked, so each name in the pattern's alternation needs a branch here.
std::optional<Kind> kindOf(QStringView segment)
{
    if (segment == u"redirection-hosts")
        return Kind::RedirectionHosts;
    if (segment == u"streams")
        return Kind::Streams;
    if (segment == u"dead-hosts")
        return Kind::DeadHosts;
    if (segment == u"access-lists")
        return Kind::AccessLists;
    return std::nullopt;
}

// Captures the collection, the id and the action. "nginx/streams/7/disable" gives "streams", "7"
// and "disable"; "nginx/streams" leaves the last two empty, which is how handle tells a collection
// from a single object. An action without an id, or an id that is not all digits, does not match.
const QRegularExpression& routePattern()
{
    static const QRegularExpression pattern(QStringLiteral(
        "^nginx/(redirection-hosts|streams|dead-hosts|access-lists)(?:/(\\d+)(?:/(enable|disable))?)?$"));
    return pattern;
}

// The singular names written to object_type in the audit log. There is no default case, so a
// compiler that checks enum switches can point out a kind added later.
QString objectType(Kind kind)
{
    switch (kind) {
    case Kind::RedirectionHosts:
        return QStringLiteral("redirection-host");
    case Kind::Streams:
        return QStringLiteral("stream");
    case Kind::DeadHosts:
        return QStringLiteral("dead-host");
    case Kind::AccessLists:
        break;
    }
    return QStringLiteral("access-list");
}

} // namespace

// The callback is kept and asked at each use instead of storing a number, so a version change
// takes effect at the next call without rebuilding the stored objects.
FakeNginxObjects::FakeNginxObjects(std::function<int()> version)
    : m_version(std::move(version))
{
}

// The inverse of kindOf with the "nginx/" prefix; the strings must agree with routePattern, or
// requests built from them would not be owned.
QString FakeNginxObjects::path(Kind kind)
{
    switch (kind) {
    case Kind::RedirectionHosts:
        return QStringLiteral("nginx/redirection-hosts");
    case Kind::Streams:
        return QStringLiteral("nginx/streams");
    case Kind::DeadHosts:
        return QStringLiteral("nginx/dead-hosts");
    case Kind::AccessLists:
        break;
    }
    return QStringLiteral("nginx/access-lists");
}

// The precondition for handle: a path that fails here has no kind to dispatch on. The path comes
// without a leading slash and without the query.
bool FakeNginxObjects::owns(const QString& apiPath)
{
    return apiPath == QLatin1StringView("audit-log") || routePattern().match(apiPath).hasMatch();
}

// Validation messages say "should" in 2.11 and "must" in the later versions.
QString FakeNginxObjects::must() const
{
    return m_version() == 11 ? QStringLiteral("should") : QStringLiteral("must");
}

// Start of a message about one field, to which the caller adds the rest with a leading space. The
// key "name" gives "data.name should" in 2.11 and "data/name must" otherwise.
QString FakeNginxObjects::field(const QString& key) const
{
    return QStringLiteral("data") + (m_version() == 11 ? u'.' : u'/') + key + u' ' + must();
}

// QJsonDocument holds just arrays and objects, so a bare true or false is written by hand. Any
// other kind of value would come out as false, so pass only arrays, objects and booleans.
FakeNginxObjects::Reply FakeNginxObjects::json(int status, const QJsonValue& value) const
{
    if (value.isArray())
        return { status, QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact) };
    if (value.isObject())
        return { status, QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact) };
    return { status, value.toBool() ? QByteArrayLiteral("true") : QByteArrayLiteral("false") };
}

// The code is repeated in the body except for a 500 before 2.15. A 400 gives an error object with
// code and message; a 500 in 2.11 gives the message alone.
FakeNginxObjects::Reply FakeNginxObjects::error(int status, const QString& message) const
{
    QJsonObject inner{ { QStringLiteral("message"), message } };
    if (status != 500 || m_version() == 15)
        inner.insert(QStringLiteral("code"), status);
    return json(status, QJsonObject{ { QStringLiteral("error"), inner } });
}

// 2.11 reports a missing object as an internal error whose status depends on the operation, so the
// caller passes it: 400 from update, 500 from setEnabled and remove. The later versions ignore
// that argument and answer 404 with the id in the text.
FakeNginxObjects::Reply FakeNginxObjects::notFound(qint64 id, int v211Status) const
{
    switch (m_version()) {
    case 11:
        return error(v211Status, QStringLiteral("Internal Error"));
    case 12:
        return error(404, QStringLiteral("Item Not Found - ") + QString::number(id));
    default:
        return error(404, QStringLiteral("Not Found - ") + QString::number(id));
    }
}

// Only booleans under 2.11 change, true to 1 and false to 0; everything else passes through as it
// is.
QJsonValue FakeNginxObjects::versioned(const QJsonValue& value) const
{
    return m_version() == 11 && value.isBool() ? QJsonValue(value.toBool() ? 1 : 0) : value;
}

// Gives the position in the kind's list, or -1. With the ids 3, 5 and 9, id 5 gives 1 and id 4
// gives -1. The position holds only until the list gains or loses an object, so look it up again
// after a change.
int FakeNginxObjects::indexOf(Kind kind, qint64 id) const
{
    const QList<QJsonObject>& list = m_objects[int(kind)];
    for (int i = 0; i < list.size(); ++i)
        if (list[i].value(QLatin1StringView("id")).toInteger() == id)
            return i;
    return -1;
}

// Returns a copy, so editing the result does not change the store; changeObject does that.
std::optional<QJsonObject> FakeNginxObjects::object(Kind kind, qint64 id) const
{
    const int index = indexOf(kind, id);
    if (index < 0)
        return std::nullopt;
    return m_objects[int(kind)][index];
}

// Takes the object away without an audit entry, unlike remove, and does nothing when the id is
// unknown.
void FakeNginxObjects::removeObject(Kind kind, qint64 id)
{
    const int index = indexOf(kind, id);
    if (index >= 0)
        m_objects[int(kind)].removeAt(index);
}

// Only records the error. It shows in the object's meta once configured next runs for it, that is
// on a create, an update while enabled or an enable. The object need not exist yet, so a test can
// prepare the failure of a create by its coming id. An empty error lifts the rejection.
void FakeNginxObjects::setNginxRejects(Kind kind, qint64 id, const QString& nginxError)
{
    if (nginxError.isEmpty())
        m_nginxRejects.remove({ int(kind), id });
    else
        m_nginxRejects.insert({ int(kind), id }, nginxError);
}

// Changes an object outside the API: the fields are neither validated nor audited. Keys not named
// keep their values, and an unknown id is ignored.
void FakeNginxObjects::changeObject(Kind kind, qint64 id, const QJsonObject& fields)
{
    const int index = indexOf(kind, id);
    if (index < 0)
        return;
    QJsonObject& object = m_objects[int(kind)][index];
    for (auto it = fields.begin(); it != fields.end(); ++it)
        object.insert(it.key(), it.value());
    // Written after the given fields, so a modified_on among them does not survive.
    object.insert(QStringLiteral("modified_on"), now());
}

// Puts the outcome of an nginx configuration into meta and keeps the other keys there. Without a
// recorded rejection nginx_online is true and nginx_err null; with one they are false and the
// error text. The object must already carry its id, since the rejection is looked up by it. It
// works on a copy, so the caller has to store the result.
QJsonObject FakeNginxObjects::configured(Kind kind, QJsonObject object) const
{
    if (kind == Kind::AccessLists)
        return object;
    QJsonObject meta = object.value(QLatin1StringView("meta")).toObject();
    const auto rejected = m_nginxRejects.constFind({ int(kind), object.value(QLatin1StringView("id")).toInteger() });
    meta.insert(QStringLiteral("nginx_online"), rejected == m_nginxRejects.constEnd());
    meta.insert(QStringLiteral("nginx_err"),
                rejected == m_nginxRejects.constEnd() ? QJsonValue(QJsonValue::Null) : QJsonValue(*rejected));
    object.insert(QStringLiteral("meta"), meta);
    return object;
}

// Stores an object without validation or audit and returns its id. Tests can call it to seed the
// store, and create builds on it. The dates and the owner are overwritten even when given, while
// meta and enabled are filled in only when absent.
qint64 FakeNginxObjects::add(Kind kind, QJsonObject object)
{
    qint64& next = m_nextId[int(kind)];
    // next refers into m_nextId, so this also sets the counter. Ids start at 1, which leaves 0 to
    // mean that none was given.
    next = std::max<qint64>(next, 1);
    qint64 id = object.value(QLatin1StringView("id")).toInteger();
    if (id <= 0)
        id = next;
    // Keeps the counter above each id in use. Starting empty, an object without an id gets 1, one
    // with id 10 moves the counter to 11, and one with id 4 leaves it at 11. A given id must not
    // be taken already, since indexOf finds only the first match.
    next = std::max(next, id + 1);
    object.insert(QStringLiteral("id"), id);
    object.insert(QStringLiteral("created_on"), now());
    object.insert(QStringLiteral("modified_on"), now());
    object.insert(QStringLiteral("owner_user_id"), 1);
    if (!object.contains(QLatin1StringView("meta")))
        object.insert(QStringLiteral("meta"), QJsonObject());
    if (kind != Kind::AccessLists && !object.contains(QLatin1StringView("enabled")))
        object.insert(QStringLiteral("enabled"), true);
    // Each user gets an id from one counter shared by all lists. The password is stored in full,
    // because update needs it when a later request leaves it out; masked hides it on the way out.
    if (kind == Kind::AccessLists) {
        QJsonArray items;
        for (const QJsonValue& item : object.value(QLatin1StringView("items")).toArray()) {
            QJsonObject stored = item.toObject();
            stored.insert(QStringLiteral("id"), m_nextItemId++);
            items.append(stored);
        }
        object.insert(QStringLiteral("items"), items);
    }
    m_objects[int(kind)].append(object);
    return id;
}

// Appends an entry as given. Callers that log an access list must pass it through masked first,
// since meta is stored unchanged.
void FakeNginxObjects::addAuditEntry(const QString& type, qint64 objectId, const QString& action,
                                     const QJsonObject& meta, const QString& userName)
{
    const qint64 id = m_audit.size() + 1;
    // created_on is moved forward by the entry's id in seconds, so entries made in the same moment
    // still have distinct, rising times: entries 1 and 2 made at 12:00:00 carry 12:00:01 and
    // 12:00:02.
    m_audit.append(QJsonObject{
        { QStringLiteral("id"), id },
        { QStringLiteral("created_on"), QDateTime::currentDateTimeUtc().addSecs(id).toString(Qt::ISODateWithMs) },
        { QStringLiteral("modified_on"), now() },
        { QStringLiteral("user_id"), 1 },
        { QStringLiteral("object_type"), type },
        { QStringLiteral("object_id"), objectId },
        { QStringLiteral("action"), action },
        { QStringLiteral("meta"), meta },
        { QStringLiteral("user"),
          QJsonObject{ { QStringLiteral("id"), 1 },
                       { QStringLiteral("name"), userName },
                       { QStringLiteral("email"), QStringLiteral("admin@example.com") },
                       { QStringLiteral("roles"), QJsonArray{ QStringLiteral("admin") } } } },
    });
}

// For changes made through the API, which are all logged under one fixed user name; addAuditEntry
// lets a test name another.
void FakeNginxObjects::audit(Kind kind, qint64 id, const QString& action, const QJsonObject& meta)
{
    addAuditEntry(objectType(kind), id, action, meta, QStringLiteral("Administrator"));
}

// The server never sends a password back: it blanks it and adds a hint of its first letter and length.
QJsonObject FakeNginxObjects::masked(QJsonObject list) const
{
    QJsonArray items;
    for (const QJsonValue& value : list.value(QLatin1StringView("items")).toArray()) {
        QJsonObject item = value.toObject();
        const QString password = item.value(QLatin1StringView("password")).toString();
        // The password is read before it is blanked below. "secret" gives the hint "s*****", as
        // long as the password itself, while an empty one gives eight asterisks.
        item.insert(QStringLiteral("hint"),
                    password.isEmpty() ? QStringLiteral("********")
                                       : password.left(1) + QString(password.size() - 1, u'*'));
        item.insert(QStringLiteral("password"), QString());
        items.append(item);
    }
    list.insert(QStringLiteral("items"), items);
    return list;
}

// Shapes a copy for an answer, leaving the stored object alone. expandItems matters only for
// access lists. The conversion to 1 and 0 covers top-level keys, so nginx_online inside meta stays
// a boolean in 2.11 too.
QJsonObject FakeNginxObjects::render(Kind kind, QJsonObject object, bool expandItems) const
{
    for (const QString& key : booleans)
        if (object.contains(key))
            object.insert(key, versioned(object.value(key)));
    // create stores a certificate_id for each stream whatever the version, so it has to be taken
    // out here for 2.11.
    if (kind == Kind::Streams && m_version() == 11)
        object.remove(QStringLiteral("certificate_id"));
    if (kind == Kind::AccessLists) {
        // A count the test set stands; otherwise no host uses the list.
        if (m_version() == 15 && !object.contains(QStringLiteral("proxy_host_count")))
            object.insert(QStringLiteral("proxy_host_count"), 0);
        if (expandItems) {
            object = masked(object);
        } else {
            // Without expansion both the users and the client rules are left out, not sent as
            // empty arrays.
            object.remove(QStringLiteral("items"));
            object.remove(QStringLiteral("clients"));
        }
    } else {
        object.insert(QStringLiteral("certificate"), QJsonValue::Null);
    }
    return object;
}

// Returns the message for the first invalid user, or nullopt when all pass.
std::optional<QString> FakeNginxObjects::validateAccessItems(const QJsonValue& value, bool creating) const
{
    if (!value.isArray())
        return field(QStringLiteral("items")) + QStringLiteral(" be array");
    // 2.11 and 2.12 want a password for every user of a new list; 2.11 also for an update's new users,
    // though it lets an update leave one empty. 2.15 takes empty passwords everywhere.
    const bool passwordNeeded = creating && m_version() != 15;
    for (const QJsonValue& element : value.toArray()) {
        if (!element.isObject())
            return field(QStringLiteral("items/0")) + QStringLiteral(" be object");
        const QJsonObject item = element.toObject();
        // Only username and password may be sent. The answers also carry an id and a hint for each
        // user, so a client that sends users back has to strip those first.
        for (auto it = item.begin(); it != item.end(); ++it)
            if (it.key() != QLatin1StringView("username") && it.key() != QLatin1StringView("password"))
                return field(QStringLiteral("items/0")) + QStringLiteral(" NOT have additional properties");
        const QJsonValue username = item.value(QLatin1StringView("username"));
        if (!username.isUndefined() && (!username.isString() || username.toString().isEmpty()))
            return field(QStringLiteral("items/0/username")) + QStringLiteral(" NOT have fewer than 1 characters");
        const QJsonValue password = item.value(QLatin1StringView("password"));
        if (!password.isUndefined() && !password.isString())
            return field(QStringLiteral("items/0/password")) + QStringLiteral(" be string");
        // Only a password that is present and empty is refused; an item without the key passes in
        // every version.
        if (passwordNeeded && password.isString() && password.toString().isEmpty())
            return field(QStringLiteral("items/0/password")) + QStringLiteral(" NOT have fewer than 1 characters");
    }
    return std::nullopt;
}

// Returns the first problem as the message text, or nullopt for a valid body. The checks run in a
// fixed order: unknown keys, then required keys on a create, then the values. An unknown key is
// therefore reported even when a required one is missing too.
std::optional<QString> FakeNginxObjects::validate(Kind kind, const QJsonObject& body, bool creating) const
{
    const int version = m_version();
    QStringList allowed;
    QStringList required;
    // No kind lists "enabled", so a body that holds it is refused and the switch goes through the
    // enable and disable routes. Fields the server sets itself, such as id and created_on, are
    // refused likewise.
    switch (kind) {
    case Kind::RedirectionHosts:
        allowed = { QStringLiteral("domain_names"),
                    QStringLiteral("forward_http_code"),
                    QStringLiteral("forward_scheme"),
                    QStringLiteral("forward_domain_name"),
                    QStringLiteral("preserve_path"),
                    QStringLiteral("certificate_id"),
                    QStringLiteral("block_exploits"),
                    QStringLiteral("advanced_config"),
                    QStringLiteral("meta") };
        allowed += tlsBooleans;
        required = { QStringLiteral("domain_names"), QStringLiteral("forward_scheme"),
                     QStringLiteral("forward_http_code"), QStringLiteral("forward_domain_name") };
        break;
    case Kind::Streams:
        allowed
            = { QStringLiteral("incoming_port"),  QStringLiteral("forwarding_host"), QStringLiteral("forwarding_port"),
                QStringLiteral("tcp_forwarding"), QStringLiteral("udp_forwarding"),  QStringLiteral("meta") };
        // Streams have a certificate from 2.12 on; in 2.11 the key counts as an unknown property.
        if (version >= 12)
            allowed.append(QStringLiteral("certificate_id"));
        if (version == 15 && creating)
            allowed.append(QStringLiteral("domain_names"));
        required
            = { QStringLiteral("incoming_port"), QStringLiteral("forwarding_host"), QStringLiteral("forwarding_port") };
        break;
    case Kind::DeadHosts:
        allowed = { QStringLiteral("domain_names"), QStringLiteral("certificate_id"), QStringLiteral("advanced_config"),
                    QStringLiteral("meta") };
        allowed += tlsBooleans;
        required = { QStringLiteral("domain_names") };
        break;
    case Kind::AccessLists:
        allowed = { QStringLiteral("name"), QStringLiteral("satisfy_any"), QStringLiteral("pass_auth"),
                    QStringLiteral("items"), QStringLiteral("clients") };
        // meta is accepted for an access list only on a create before 2.15, never on an update.
        if (creating && version != 15)
            allowed.append(QStringLiteral("meta"));
        required = { QStringLiteral("name") };
        break;
    }
    for (auto it = body.begin(); it != body.end(); ++it)
        if (!allowed.contains(it.key()))
            return QStringLiteral("data ") + must() + QStringLiteral(" NOT have additional properties");
    if (creating) {
        // Reported in the order of the list above: an empty redirection host is told about
        // domain_names first.
        for (const QString& key : std::as_const(required))
            if (!body.contains(key))
                return QStringLiteral("data ") + must() + QStringLiteral(" have required property '") + key + u'\'';
    } else if (body.isEmpty() && version != 11) {
        // Reached only by an empty update outside 2.11, hence the fixed "must". A PUT whose body
        // is not a JSON object ends here as well, because handle passes it on as an empty one.
        return QStringLiteral("data must NOT have fewer than 1 properties");
    }
    // Characters refused anywhere in a domain name. The asterisk is not among them, so
    // "*.example.com" passes.
    static const QRegularExpression forbidden(QStringLiteral("[&| @!#%^();:/\\\\}{=+?<>,~`'\"]"));
    // For the redirect target: no leading or trailing dot, no two dots in a row and at least two
    // characters. "example.com" matches; "example.com.", "a" and "*.example.com" do not.
    static const QRegularExpression domainName(QStringLiteral("^(?:[^.*]+\\.?)+[^.]$"));
    static const QRegularExpression ipv4(QStringLiteral("^([0-9]{1,3}\\.){3}[0-9]{1,3}(/([0-9]|[1-2][0-9]|3[0-2]))?$"));
    static const QRegularExpression ipv6(
        QStringLiteral("^[0-9A-Fa-f:]*:[0-9A-Fa-f:.]*(/([0-9]|[1-9][0-9]|1[0-1][0-9]|12[0-8]))?$"));
    // QJsonObject iterates in key order, so with several bad values the message names the first
    // key in that order, not the first one sent.
    for (auto it = body.begin(); it != body.end(); ++it) {
        const QString& key = it.key();
        const QJsonValue value = it.value();
        // Only true and false pass. The 1 and 0 that 2.11 sends in its answers are refused when a
        // client sends them back unconverted.
        if (booleans.contains(key)) {
            if (!value.isBool())
                return field(key) + QStringLiteral(" be boolean");
        } else if (key == QLatin1StringView("domain_names")) {
            if (!value.isArray())
                return field(key) + QStringLiteral(" be array");
            // 2.11 accepts an empty list of names; the later versions want at least one.
            if (value.toArray().isEmpty() && version != 11)
                return field(key) + QStringLiteral(" NOT have fewer than 1 items");
            QStringList seen;
            for (const QJsonValue& name : value.toArray()) {
                if (!name.isString() || name.toString().contains(forbidden))
                    return field(key) + QStringLiteral(" match pattern");
                if (seen.contains(name.toString()))
                    return field(key) + QStringLiteral(" NOT have duplicate items");
                seen.append(name.toString());
            }
        } else if (key == QLatin1StringView("forward_http_code")) {
            if (!isInteger(value))
                return field(key) + QStringLiteral(" be integer");
            // Both ends are included, and a value below the range gets the same message as one
            // above it: 299 and 309 are both told "be <= 308".
            if (value.toInteger() < 300 || value.toInteger() > 308)
                return field(key) + QStringLiteral(" be <= 308");
        } else if (key == QLatin1StringView("forward_scheme")) {
            // 2.11 takes any scheme of four letters or more.
            if (!value.isString())
                return field(key) + QStringLiteral(" be string");
            const QString scheme = value.toString();
            if (version == 11 ? scheme.size() < 4 : (scheme != u"auto" && scheme != u"http" && scheme != u"https"))
                return field(key) + QStringLiteral(" be equal to one of the allowed values");
        } else if (key == QLatin1StringView("forward_domain_name")) {
            if (!value.isString() || !domainName.match(value.toString()).hasMatch())
                return field(key) + QStringLiteral(" match pattern \"^(?:[^.*]+\\.?)+[^.]$\"");
        } else if (key == QLatin1StringView("incoming_port") || key == QLatin1StringView("forwarding_port")) {
            if (!isInteger(value))
                return field(key) + QStringLiteral(" be integer");
            if (value.toInteger() < 1 || value.toInteger() > 65535)
                return field(key) + QStringLiteral(" be <= 65535");
        } else if (key == QLatin1StringView("forwarding_host")) {
            if (!value.isString() || value.toString().isEmpty())
                return field(key) + QStringLiteral(" match a schema in anyOf");
        } else if (key == QLatin1StringView("certificate_id")) {
            // Accepts 0, which create also fills in as the default, any positive id, or the string
            // "new". A negative number, or an id sent as a string such as "3", is refused.
            if (!(isInteger(value) && value.toInteger() >= 0) && value != QLatin1StringView("new"))
                return field(key) + QStringLiteral(" match a schema in anyOf");
        } else if (key == QLatin1StringView("advanced_config") || key == QLatin1StringView("name")) {
            if (!value.isString())
                return field(key) + QStringLiteral(" be string");
            if (key == QLatin1StringView("name") && value.toString().isEmpty())
                return field(key) + QStringLiteral(" NOT have fewer than 1 characters");
        } else if (key == QLatin1StringView("meta")) {
            if (!value.isObject())
                return field(key) + QStringLiteral(" be object");
        } else if (key == QLatin1StringView("items")) {
            if (const std::optional<QString> invalid = validateAccessItems(value, creating))
                return invalid;
        } else if (key == QLatin1StringView("clients")) {
            if (!value.isArray())
                return field(key) + QStringLiteral(" be array");
            // An element that is not an object turns into an empty one here and is then refused
            // for its missing directive. The directive is checked before the address, so a client
            // wrong in both hears about the directive.
            for (const QJsonValue& element : value.toArray()) {
                const QJsonObject client = element.toObject();
                for (auto c = client.begin(); c != client.end(); ++c)
                    if (c.key() != QLatin1StringView("address") && c.key() != QLatin1StringView("directive"))
                        return field(QStringLiteral("clients/0")) + QStringLiteral(" NOT have additional properties");
                const QString directive = client.value(QLatin1StringView("directive")).toString();
                if (directive != u"allow" && directive != u"deny")
                    return field(QStringLiteral("clients/0/directive"))
                        + QStringLiteral(" be equal to one of the allowed values");
                const QString address = client.value(QLatin1StringView("address")).toString();
                if (address != u"all" && !ipv4.match(address).hasMatch() && !ipv6.match(address).hasMatch())
                    return field(QStringLiteral("clients/0/address"))
                        + QStringLiteral(" match exactly one schema in oneOf");
            }
        }
    }
    return std::nullopt;
}

// Entry point for requests; the path must have passed owns. Each branch returns its own reply, and
// a combination of method and path that none of them takes falls through to the 404 at the end.
FakeNginxObjects::Reply FakeNginxObjects::handle(const RecordedRequest& request, const QString& apiPath)
{
    const QByteArray& method = request.method;
    if (apiPath == QLatin1StringView("audit-log")) {
        if (method == "GET")
            return auditList(request);
        return error(404, QStringLiteral("Not Found - /") + apiPath);
    }
    const QRegularExpressionMatch match = routePattern().match(apiPath);
    const Kind kind = *kindOf(match.captured(1));
    const QString idText = match.captured(2);
    const QString action = match.captured(3);
    // Parsed only where a body is needed. Malformed JSON and a top-level array both give nullopt:
    // a POST answers that with 400, while a PUT carries on with an empty object.
    const auto body = [&]() -> std::optional<QJsonObject> {
        const QJsonDocument document = QJsonDocument::fromJson(request.body);
        if (!document.isObject())
            return std::nullopt;
        return document.object();
    };
    if (idText.isEmpty()) {
        if (method == "GET")
            return list(kind, request);
        if (method == "POST") {
            const std::optional<QJsonObject> object = body();
            if (!object)
                return error(400, QStringLiteral("data ") + must() + QStringLiteral(" be object"));
            return create(kind, *object);
        }
    } else {
        // A number too large for 64 bits converts to 0, an id that add never hands out, so such a
        // request is treated as one for a missing object.
        const qint64 id = idText.toLongLong();
        // Access lists have no enabled state, so their enable and disable paths, although
        // routePattern accepts them, end in the 404 below.
        const bool switchable = kind != Kind::AccessLists;
        if (!action.isEmpty() && method == "POST" && switchable)
            return setEnabled(kind, id, action == QLatin1StringView("enable"));
        if (action.isEmpty() && method == "PUT")
            return update(kind, id, body().value_or(QJsonObject()));
        if (action.isEmpty() && method == "DELETE")
            return remove(kind, id);
        if (action.isEmpty() && method == "GET") {
            const int index = indexOf(kind, id);
            // 2.11 answers a missing object with an empty one.
            if (index < 0 && m_version() == 11)
                return json(200, QJsonObject());
            return index < 0 ? notFound(id, 500) : json(200, render(kind, m_objects[int(kind)][index], true));
        }
    }
    return error(
        404, (m_version() == 15 ? QStringLiteral("Not Found - /") : QStringLiteral("Item Not Found - /")) + apiPath);
}

// Sends the whole collection in stored order, without paging. The users and client rules of access
// lists appear only when the query contains "items".
FakeNginxObjects::Reply FakeNginxObjects::list(Kind kind, const RecordedRequest& request) const
{
    const bool expandItems = request.query().contains(QLatin1StringView("items"));
    QJsonArray array;
    for (const QJsonObject& object : m_objects.value(int(kind)))
        array.append(render(kind, object, expandItems));
    return json(200, array);
}

// Fills the fields that the body may leave out with defaults, lays the body over them and stores
// the result. Required fields have no default, as validate has already refused a body without
// them.
FakeNginxObjects::Reply FakeNginxObjects::create(Kind kind, const QJsonObject& body)
{
    if (const std::optional<QString> invalid = validate(kind, body, true))
        return error(400, *invalid);
    QJsonObject object;
    switch (kind) {
    case Kind::RedirectionHosts:
        object = { { QStringLiteral("preserve_path"), false },
                   { QStringLiteral("certificate_id"), 0 },
                   { QStringLiteral("block_exploits"), false },
                   { QStringLiteral("advanced_config"), QString() } };
        for (const QString& key : tlsBooleans)
            object.insert(key, false);
        break;
    case Kind::Streams:
        object = { { QStringLiteral("tcp_forwarding"), false },
                   { QStringLiteral("udp_forwarding"), false },
                   { QStringLiteral("certificate_id"), 0 } };
        break;
    case Kind::DeadHosts:
        object = { { QStringLiteral("certificate_id"), 0 }, { QStringLiteral("advanced_config"), QString() } };
        for (const QString& key : tlsBooleans)
            object.insert(key, false);
        break;
    case Kind::AccessLists:
        object = { { QStringLiteral("satisfy_any"), false },
                   { QStringLiteral("pass_auth"), false },
                   { QStringLiteral("items"), QJsonArray() },
                   { QStringLiteral("clients"), QJsonArray() } };
        break;
    }
    // The body goes in after the defaults so that its values win.
    for (auto it = body.begin(); it != body.end(); ++it)
        object.insert(it.key(), it.value());
    object.remove(QStringLiteral("domain_names")); // a stream's, which 2.15 accepts and drops
    if (kind != Kind::Streams && body.contains(QLatin1StringView("domain_names")))
        object.insert(QStringLiteral("domain_names"), body.value(QLatin1StringView("domain_names")));
    const qint64 id = add(kind, object);
    // Read back because add has filled in the id, the dates, enabled and the ids of the users,
    // which both the audit entry and the answer must show.
    const QJsonObject stored = *this->object(kind, id);
    audit(kind, id, QStringLiteral("created"), kind == Kind::AccessLists ? masked(stored) : stored);
    // The answer is read before nginx is configured: its meta is still empty.
    const Reply reply = json(201, render(kind, stored, true));
    // From here on a read shows the nginx outcome. With a rejection recorded for this id the
    // create still answers 201, and the failure can be seen only in the meta of a later GET.
    m_objects[int(kind)][indexOf(kind, id)] = configured(kind, stored);
    return reply;
}

// Validates before looking the object up, so a bad body for a missing id gets the validation
// message. Fields absent from the body keep their stored values.
FakeNginxObjects::Reply FakeNginxObjects::update(Kind kind, qint64 id, const QJsonObject& body)
{
    if (const std::optional<QString> invalid = validate(kind, body, false))
        return error(400, *invalid);
    const int index = indexOf(kind, id);
    if (index < 0)
        return notFound(id, 400);
    // A copy: the store is unchanged until the finished object is written back below.
    QJsonObject object = m_objects[int(kind)][index];
    for (auto it = body.begin(); it != body.end(); ++it) {
        if (it.key() != QLatin1StringView("items")) {
            object.insert(it.key(), it.value());
            continue;
        }
        // A user sent without a password keeps the one the list had for that name.
        const QJsonArray old = object.value(QLatin1StringView("items")).toArray();
        // The sent array replaces the old one entirely, so users it leaves out are gone, and those
        // that stay get new ids.
        QJsonArray items;
        for (const QJsonValue& value : it.value().toArray()) {
            QJsonObject item = value.toObject();
            // A missing password reads as empty too. If the list holds alice with "secret" and the
            // request names alice and bob without passwords, alice keeps "secret" and bob is
            // stored with an empty one. A renamed user finds no match and loses the password.
            if (item.value(QLatin1StringView("password")).toString().isEmpty()) {
                QString kept;
                for (const QJsonValue& previous : old)
                    if (previous.toObject().value(QLatin1StringView("username"))
                        == item.value(QLatin1StringView("username")))
                        kept = previous.toObject().value(QLatin1StringView("password")).toString();
                item.insert(QStringLiteral("password"), kept);
            }
            item.insert(QStringLiteral("id"), m_nextItemId++);
            items.append(item);
        }
        object.insert(QStringLiteral("items"), items);
    }
    // Refreshed even when the body changed nothing, such as the empty update that 2.11 accepts.
    object.insert(QStringLiteral("modified_on"), now());
    // Only an enabled object is configured again; a disabled one keeps the meta it had.
    if (object.value(QLatin1StringView("enabled")).toBool())
        object = configured(kind, object);
    m_objects[int(kind)][index] = object;
    audit(kind, id, QStringLiteral("updated"), kind == Kind::AccessLists ? masked(object) : object);
    return json(200, render(kind, object, true));
}

// Switches an object on or off. Asking for the state it already has is an error, not a success
// without effect, so a client has to know the current state.
FakeNginxObjects::Reply FakeNginxObjects::setEnabled(Kind kind, qint64 id, bool enabled)
{
    const int index = indexOf(kind, id);
    // 2.11 reads a missing object as one that is not enabled.
    if (index < 0 && !enabled && m_version() == 11)
        return error(400, QStringLiteral("Host is already disabled"));
    if (index < 0)
        return notFound(id, 500);
    // A reference into the store, so the changes below take effect at once, unlike in update.
    QJsonObject& object = m_objects[int(kind)][index];
    // 2.15.1 answers a 404 host's disable before doing it, and its unhandled refusal of a second one ends it.
    const bool answersEarly = kind == Kind::DeadHosts && !enabled && m_version() == 15;
    // In 2.15 the first disable of a dead host succeeds with an empty object as its answer; a
    // second one sets m_died and gets a 502 page, and the object stays as it was.
    if (answersEarly && !object.value(QLatin1StringView("enabled")).toBool()) {
        m_died = true;
        return Reply{ 502, "<html><head><title>502 Bad Gateway</title></head><body>502 Bad Gateway</body></html>" };
    }
    if (object.value(QLatin1StringView("enabled")).toBool() == enabled)
        return error(400,
                     enabled ? QStringLiteral("Host is already enabled") : QStringLiteral("Host is already disabled"));
    object.insert(QStringLiteral("enabled"), enabled);
    // Only enabling configures nginx again and refreshes nginx_online and nginx_err; after a
    // disable they keep their last values. modified_on is left alone in both cases.
    if (enabled)
        object = configured(kind, object);
    audit(kind, id, enabled ? QStringLiteral("enabled") : QStringLiteral("disabled"), object);
    return json(200, answersEarly ? QJsonValue(QJsonObject()) : QJsonValue(true));
}

// Sets the state directly, for tests: no audit entry, no new modified_on, no nginx outcome in
// meta, and no error when the state is already the one asked for.
void FakeNginxObjects::switchObject(Kind kind, qint64 id, bool enabled)
{
    const int index = indexOf(kind, id);
    if (index >= 0)
        m_objects[int(kind)][index].insert(QStringLiteral("enabled"), enabled);
}

FakeNginxObjects::Reply FakeNginxObjects::remove(Kind kind, qint64 id)
{
    const int index = indexOf(kind, id);
    if (index < 0)
        return notFound(id, 500);
    // Taken out rather than just erased, so that the audit entry can still record the last
    // contents.
    const QJsonObject object = m_objects[int(kind)].takeAt(index);
    audit(kind, id, QStringLiteral("deleted"), kind == Kind::AccessLists ? masked(object) : object);
    return json(200, true);
}

// Returns the whole log in one answer. Each entry is copied before its user is dropped, so a later
// request with "user" in the query still gets it.
FakeNginxObjects::Reply FakeNginxObjects::auditList(const RecordedRequest& request) const
{
    const bool expandUser = request.query().contains(QLatin1StringView("user"));
    QJsonArray array;
    // Newest first, as the server orders them.
    for (auto it = m_audit.crbegin(); it != m_audit.crend(); ++it) {
        QJsonObject entry = *it;
        if (!expandUser)
            entry.remove(QStringLiteral("user"));
        array.append(entry);
    }
    return json(200, array);
}

} // namespace norvane::test
