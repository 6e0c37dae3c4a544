#include "common/json.h"
#include "common/serviceerror.h"
#include "fixtures.h"
#include "hostlists.h"
#include "proxy/proxycertificate.h"
#include "proxy/proxyhost.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTest>
#include <QThreadPool>
#include <algorithm>
#include <functional>

using namespace norvane;

namespace {

// A host object as a 2.15 server sends it in a list: the thirteen keys and many more.
QJsonObject serverHostObject()
{
    return QJsonDocument::fromJson(
               R"({"id":7,"created_on":"2026-12-31 04:38:27","modified_on":"2026-12-31 04:38:28","owner_user_id":1,
                   "domain_names":["a.example.test","b.example.test"],"forward_host":"10.0.0.9","forward_port":9090,
                   "access_list_id":2,"certificate_id":3,"ssl_forced":true,"caching_enabled":true,
                   "block_exploits":false,"advanced_config":"proxy_buffering off;",
                   "meta":{"nginx_online":true,"nginx_err":null},"allow_websocket_upgrade":false,
                   "http2_support":true,"forward_scheme":"https","enabled":false,"locations":[],
                   "hsts_enabled":false,"hsts_subdomains":false,"trust_forwarded_proto":false,
                   "owner":{"id":1,"email":"admin@example.com","roles":["admin"]},"certificate":null,
                   "access_list":null})")
        .object();
}

ProxyHost expectedServerHost()
{
    ProxyHost host;
    host.id = 7;
    host.domainNames = { QStringLiteral("a.example.test"), QStringLiteral("b.example.test") };
    host.forwardHost = QStringLiteral("10.0.0.9");
    host.forwardPort = 9090;
    host.forwardScheme = QStringLiteral("https");
    host.certificateId = 3;
    host.sslForced = true;
    host.http2Support = true;
    host.blockExploits = false;
    host.allowWebsocketUpgrade = false;
    host.enabled = false;
    host.accessListId = 2;
    host.advancedConfig = QStringLiteral("proxy_buffering off;");
    host.cachingEnabled = true;
    host.trustForwardedProto = false;
    return host;
}

const QStringList wireKeys = {
    QStringLiteral("id"),
    QStringLiteral("domain_names"),
    QStringLiteral("forward_host"),
    QStringLiteral("forward_port"),
    QStringLiteral("forward_scheme"),
    QStringLiteral("certificate_id"),
    QStringLiteral("ssl_forced"),
    QStringLiteral("http2_support"),
    QStringLiteral("block_exploits"),
    QStringLiteral("allow_websocket_upgrade"),
    QStringLiteral("enabled"),
    QStringLiteral("access_list_id"),
    QStringLiteral("advanced_config"),
};

const QStringList propertyKeys = {
    QStringLiteral("id"),
    QStringLiteral("domainNames"),
    QStringLiteral("forwardHost"),
    QStringLiteral("forwardPort"),
    QStringLiteral("forwardScheme"),
    QStringLiteral("certificateId"),
    QStringLiteral("sslForced"),
    QStringLiteral("http2Support"),
    QStringLiteral("blockExploits"),
    QStringLiteral("allowWebsocketUpgrade"),
    QStringLiteral("enabled"),
    QStringLiteral("accessListId"),
    QStringLiteral("advancedConfig"),
};

QString failureOf(const std::function<void()>& decode)
{
    try {
        decode();
    } catch (const ServiceError& error) {
        return error.message();
    }
    return {};
}

QByteArray compact(const QJsonArray& array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

} // namespace

class TestProxyHost : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void snakeCase_data();
    void snakeCase();
    void decodesServerObjectIgnoringExtraKeys();
    void encodesBothKeyForms_data();
    void encodesBothKeyForms();
    void roundTripsThroughSettingsForm();
    void missingKeyFailsRecord_data();
    void missingKeyFailsRecord();
    void wrongTypeFails_data();
    void wrongTypeFails();
    void serverBooleansAsIntegers_data();
    void serverBooleansAsIntegers();
    void oneIncompleteHostFailsWholeList();
    void listReadsAsTheParserDoes_data();
    void listReadsAsTheParserDoes();
    void longListReadsAsTheParserDoes_data();
    void longListReadsAsTheParserDoes();
    void largeListDecodes();
    void decodesObservedServerLists_data();
    void decodesObservedServerLists();
    void derivedProperties();
    void equalityAndHashCoverEveryField();
    void examples();
    void certificateOptionalExpiry_data();
    void certificateOptionalExpiry();
    void certificateRequiredKeys_data();
    void certificateRequiredKeys();
    void certificateMetaIsNeverKept();
    void nginxStateFromMeta_data();
    void nginxStateFromMeta();
    void changesNameOnlyWhatDiffers();
};

void TestProxyHost::initTestCase()
{
    // A long list is read in parts, one per thread: on a machine with fewer cores it still is.
    QThreadPool::globalInstance()->setMaxThreadCount(std::max(4, QThreadPool::globalInstance()->maxThreadCount()));
}

void TestProxyHost::snakeCase_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("wire");
    QTest::newRow("single word") << "id"
                                 << "id";
    QTest::newRow("two words") << "forwardHost"
                               << "forward_host";
    QTest::newRow("three words") << "allowWebsocketUpgrade"
                                 << "allow_websocket_upgrade";
    QTest::newRow("digit ends a word") << "http2Support"
                                       << "http2_support";
    QTest::newRow("digits do not split") << "ipv6Address"
                                         << "ipv6_address";
    QTest::newRow("trailing digit") << "option2"
                                    << "option2";
    QTest::newRow("leading capital") << "Name"
                                     << "name";
    QTest::newRow("empty") << ""
                           << "";
}

void TestProxyHost::snakeCase()
{
    QFETCH(QString, property);
    QFETCH(QString, wire);
    QCOMPARE(toSnakeCase(property), wire);
}

void TestProxyHost::decodesServerObjectIgnoringExtraKeys()
{
    QCOMPARE(ProxyHost::fromJson(serverHostObject(), KeyForm::SnakeCase), expectedServerHost());
    // The settings form needs its own names: a wire object does not decode there.
    QVERIFY(!failureOf([] { ProxyHost::fromJson(serverHostObject(), KeyForm::PropertyNames); }).isEmpty());
}

void TestProxyHost::encodesBothKeyForms_data()
{
    QTest::addColumn<int>("form");
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("settings store") << int(KeyForm::PropertyNames) << propertyKeys;
    QTest::newRow("wire") << int(KeyForm::SnakeCase) << wireKeys;
}

void TestProxyHost::encodesBothKeyForms()
{
    QFETCH(int, form);
    QFETCH(QStringList, keys);
    const QJsonObject object = expectedServerHost().toJson(KeyForm(form));
    // The thirteen keys, then the newer fields the host carries.
    QStringList sortedKeys = keys;
    const bool wire = KeyForm(form) == KeyForm::SnakeCase;
    for (const char* newer : { "cachingEnabled", "hstsEnabled", "hstsSubdomains", "trustForwardedProto", "locations" })
        sortedKeys.append(wire ? toSnakeCase(QString::fromLatin1(newer)) : QString::fromLatin1(newer));
    sortedKeys.sort();
    QCOMPARE(object.keys(), sortedKeys);
    QCOMPARE(object.value(keys[0]).toInteger(), qint64(7));
    QCOMPARE(object.value(keys[1]).toArray().size(), 2);
    QCOMPARE(object.value(keys[6]), QJsonValue(true));
    QCOMPARE(object.value(keys[10]), QJsonValue(false));
    QCOMPARE(object.value(keys[12]).toString(), QStringLiteral("proxy_buffering off;"));
    QCOMPARE(ProxyHost::fromJson(object, KeyForm(form)), expectedServerHost());
}

void TestProxyHost::roundTripsThroughSettingsForm()
{
    const QList<ProxyHost> hosts = { expectedServerHost(), ProxyHost::examples().at(5), ProxyHost() };
    const QByteArray bytes = ProxyHost::listToJson(hosts, KeyForm::PropertyNames);
    QVERIFY(!bytes.contains('\n'));
    QVERIFY(bytes.contains("\"forwardHost\""));
    QVERIFY(!bytes.contains("forward_host"));
    QCOMPARE(ProxyHost::listFromJson(bytes, KeyForm::PropertyNames), hosts);
}

void TestProxyHost::missingKeyFailsRecord_data()
{
    QTest::addColumn<QString>("key");
    for (const QString& key : wireKeys)
        QTest::newRow(qPrintable(key)) << key;
}

void TestProxyHost::missingKeyFailsRecord()
{
    QFETCH(QString, key);
    QJsonObject object = serverHostObject();
    object.remove(key);
    const QString message = failureOf([&] { ProxyHost::fromJson(object, KeyForm::SnakeCase); });
    QVERIFY2(message.contains(key), qPrintable(message));
}

void TestProxyHost::wrongTypeFails_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");
    QTest::newRow("id as string") << "id" << QJsonValue(QStringLiteral("7"));
    QTest::newRow("id fractional") << "id" << QJsonValue(7.5);
    QTest::newRow("domain names as string") << "domain_names" << QJsonValue(QStringLiteral("a.example.test"));
    QTest::newRow("domain name not a string") << "domain_names" << QJsonValue(QJsonArray{ 1 });
    QTest::newRow("port as string") << "forward_port" << QJsonValue(QStringLiteral("80"));
    QTest::newRow("certificate null") << "certificate_id" << QJsonValue(QJsonValue::Null);
    QTest::newRow("advanced config null") << "advanced_config" << QJsonValue(QJsonValue::Null);
    QTest::newRow("boolean as string") << "enabled" << QJsonValue(QStringLiteral("true"));
    QTest::newRow("boolean as 2") << "ssl_forced" << QJsonValue(2);
}

void TestProxyHost::wrongTypeFails()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QJsonObject object = serverHostObject();
    object.insert(key, value);
    const QString message = failureOf([&] { ProxyHost::fromJson(object, KeyForm::SnakeCase); });
    QVERIFY2(message.contains(key), qPrintable(message));
}

void TestProxyHost::serverBooleansAsIntegers_data()
{
    QTest::addColumn<int>("form");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("wire") << int(KeyForm::SnakeCase) << true;
    QTest::newRow("settings store stays strict") << int(KeyForm::PropertyNames) << false;
}

void TestProxyHost::serverBooleansAsIntegers()
{
    QFETCH(int, form);
    QFETCH(bool, accepted);
    const ProxyHost expected = expectedServerHost();
    QJsonObject object = expected.toJson(KeyForm(form));
    // The five booleans as 2.11 servers send them.
    for (int index : { 6, 7, 8, 9, 10 }) {
        const QString key = KeyForm(form) == KeyForm::SnakeCase ? wireKeys[index] : propertyKeys[index];
        object.insert(key, object.value(key).toBool() ? 1 : 0);
    }
    const QString message = failureOf([&] { QCOMPARE(ProxyHost::fromJson(object, KeyForm(form)), expected); });
    QCOMPARE(message.isEmpty(), accepted);
}

void TestProxyHost::oneIncompleteHostFailsWholeList()
{
    QJsonObject incomplete = serverHostObject();
    incomplete.remove(QStringLiteral("advanced_config"));
    incomplete.insert(QStringLiteral("id"), 8);
    const QByteArray good = compact({ serverHostObject() });
    QCOMPARE(ProxyHost::listFromJson(good, KeyForm::SnakeCase), QList<ProxyHost>{ expectedServerHost() });
    const QString message = failureOf([&] {
        ProxyHost::listFromJson(compact({ serverHostObject(), incomplete }), KeyForm::SnakeCase);
    });
    QVERIFY2(message.contains(QStringLiteral("advanced_config")), qPrintable(message));
    QVERIFY(!failureOf([] { ProxyHost::listFromJson("{\"id\":1}", KeyForm::SnakeCase); }).isEmpty());
    QVERIFY(!failureOf([] { ProxyHost::listFromJson("[1]", KeyForm::SnakeCase); }).isEmpty());
    QVERIFY(!failureOf([] { ProxyHost::listFromJson("", KeyForm::SnakeCase); }).isEmpty());
}

namespace {

// What the JSON parser makes of a list: the whole document parsed first, then each host in order.
std::pair<QList<ProxyHost>, QString> parsedByTheParser(const QByteArray& bytes, KeyForm form)
{
    QList<ProxyHost> hosts;
    const QString failure = failureOf([&] {
        for (const QJsonValue& value : json::parseArray(bytes))
            hosts.append(ProxyHost::fromJson(json::requireObject(value, QLatin1StringView("host")), form));
    });
    return { failure.isEmpty() ? hosts : QList<ProxyHost>(), failure };
}

// A list of two hosts in the wire form, the second written as given; "%1" in it stands for the plain host.
QByteArray listWith(const QByteArray& second)
{
    const QByteArray plain = R"({"id":1,"domain_names":["a.example.test"],"forward_host":"10.0.0.1","forward_port":80,)"
                             R"("forward_scheme":"http","certificate_id":0,"ssl_forced":false,"http2_support":false,)"
                             R"("block_exploits":true,"allow_websocket_upgrade":false,"enabled":true,)"
                             R"("access_list_id":0,"advanced_config":""})";
    QByteArray body = second;
    body.replace("%1", plain.mid(1, plain.size() - 2));
    return '[' + plain + ',' + body + ']';
}

} // namespace

void TestProxyHost::listReadsAsTheParserDoes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("form");
    const int wire = int(KeyForm::SnakeCase);
    const QByteArray tail = R"("forward_scheme":"http","certificate_id":0,"ssl_forced":false,"http2_support":false,)"
                            R"("block_exploits":true,"allow_websocket_upgrade":false,"enabled":true,)"
                            R"("access_list_id":0,"advanced_config":"")";
    const auto host = [&](const QByteArray& head) -> QByteArray { return '{' + head + ',' + tail + '}'; };
    const QByteArray plainHead = R"("id":2,"domain_names":["b.example.test"],"forward_host":"h","forward_port":81)";

    QTest::newRow("empty list") << QByteArray(" [ ] ") << wire;
    QTest::newRow("white space everywhere")
        << QByteArray(QByteArray("\r\n [ \t") + host(plainHead).replace(",", " ,\n ").replace(":", " : ") + " ]\n")
        << wire;
    QTest::newRow("escapes") << listWith(
        host(R"("id":2,"domain_names":["a\"b\\c\/d\b\f\n\r\t"],"forward_host":"\u00e9\u4e2d\u0041","forward_port":81)"))
                             << wire;
    QTest::newRow("escaped surrogate pair")
        << listWith(host(R"("id":2,"domain_names":["\ud83d\ude00"],"forward_host":"\uD83D\uDE00","forward_port":81)"))
        << wire;
    QTest::newRow("lone escaped surrogate")
        << listWith(host(R"("id":2,"domain_names":["\ud800"],"forward_host":"h","forward_port":81)")) << wire;
    QTest::newRow("escaped NUL") << listWith(
        host(R"("id":2,"domain_names":["a\u0000b"],"forward_host":"h","forward_port":81)"))
                                 << wire;
    QTest::newRow("unknown escape") << listWith(
        host(R"("id":2,"domain_names":["a\qb"],"forward_host":"h","forward_port":81)"))
                                    << wire;
    QTest::newRow("UTF-8 text") << listWith(host("\"id\":2,\"domain_names\":[\"b\xc3\xa9\xe4\xb8\xad.test\"],\"forward_"
                                                 "host\":\"\xf0\x9f\x98\x80\",\"forward_port\":81"))
                                << wire;
    QTest::newRow("invalid UTF-8 in a field")
        << listWith(host("\"id\":2,\"domain_names\":[\"b\xc3.test\"],\"forward_host\":\"h\",\"forward_port\":81"))
        << wire;
    QTest::newRow("invalid UTF-8 in an extra key")
        << listWith(host(plainHead + ",\"meta\":{\"nginx_err\":\"\xed\xa0\x80\"}")) << wire;
    QTest::newRow("control character in text")
        << listWith(host("\"id\":2,\"domain_names\":[\"a\x01b\"],\"forward_host\":\"h\",\"forward_port\":81")) << wire;
    QTest::newRow("escaped key") << listWith(
        host(R"("id":2,"domain_names":["b"],"forward\u005fhost":"h","forward_port":81)"))
                                 << wire;
    QTest::newRow("port as a fraction") << listWith(
        host(R"("id":2,"domain_names":["b"],"forward_host":"h","forward_port":81.0)"))
                                        << wire;
    QTest::newRow("port with exponent") << listWith(
        host(R"("id":2,"domain_names":["b"],"forward_host":"h","forward_port":8.1e1)"))
                                        << wire;
    QTest::newRow("port with a fraction")
        << listWith(host(R"("id":2,"domain_names":["b"],"forward_host":"h","forward_port":81.5)")) << wire;
    QTest::newRow("negative zero id") << listWith(
        host(R"("id":-0,"domain_names":["b"],"forward_host":"h","forward_port":81)"))
                                      << wire;
    QTest::newRow("id of 19 digits") << listWith(
        host(R"("id":9223372036854775807,"domain_names":["b"],"forward_host":"h","forward_port":81)"))
                                     << wire;
    QTest::newRow("id past 64 bits") << listWith(
        host(R"("id":9223372036854775808,"domain_names":["b"],"forward_host":"h","forward_port":81)"))
                                     << wire;
    QTest::newRow("leading zero") << listWith(
        host(R"("id":02,"domain_names":["b"],"forward_host":"h","forward_port":81)"))
                                  << wire;
    QTest::newRow("numbers in extra keys")
        << listWith(host(plainHead + R"(,"a":-0.25,"c":[1.5,-3,0],"d":123456789012345678901234567890,"e":1E+2)"))
        << wire;
    QTest::newRow("underflowing extra number") << listWith(host(plainHead + R"(,"b":1e-400)")) << wire;
    QTest::newRow("booleans as 0 and 1") << listWith("{%1}").replace("false", "0").replace("true", "1") << wire;
    QTest::newRow("boolean as 2") << listWith("{%1}").replace("\"enabled\":true", "\"enabled\":2") << wire;
    QTest::newRow("0 and 1 in the settings form")
        << QByteArray(R"([{"id":1,"domainNames":[],"forwardHost":"h","forwardPort":1,"forwardScheme":"http",)"
                      R"("certificateId":0,"sslForced":0,"http2Support":false,"blockExploits":false,)"
                      R"("allowWebsocketUpgrade":false,"enabled":true,"accessListId":0,"advancedConfig":""}])")
        << int(KeyForm::PropertyNames);
    QTest::newRow("settings form") << QByteArray(
        R"([{"id":1,"domainNames":["x"],"forwardHost":"h","forwardPort":1,)"
        R"("forwardScheme":"https","certificateId":2,"sslForced":true,)"
        R"("http2Support":false,"blockExploits":false,"allowWebsocketUpgrade":)"
        R"(false,"enabled":true,"accessListId":0,"advancedConfig":"a"}])")
                                   << int(KeyForm::PropertyNames);
    QTest::newRow("nginx refused it") << listWith(
        "{%1,\"meta\":{\"letsencrypt_agree\":false,\"nginx_online\":false,\"nginx_err\":\"bad \\\"x\\\"\"}}")
                                      << wire;
    QTest::newRow("nginx state as 0 and a number")
        << listWith("{%1,\"meta\":{\"nginx_online\":0,\"nginx_err\":7}}") << wire;
    QTest::newRow("nginx state of other kinds")
        << listWith("{%1,\"meta\":{\"nginx_online\":\"no\",\"nginx_err\":null,\"x\":{\"y\":[1]}}}") << wire;
    QTest::newRow("nginx state as a fraction") << listWith("{%1,\"meta\":{\"nginx_online\":0.0}}") << wire;
    QTest::newRow("nginx state repeated")
        << listWith("{%1,\"meta\":{\"nginx_online\":false,\"nginx_online\":true}}") << wire;
    QTest::newRow("nginx state under an escaped key")
        << listWith("{%1,\"meta\":{\"nginx\\u005fonline\":false}}") << wire;
    QTest::newRow("meta not an object") << listWith("{%1,\"meta\":[false]}") << wire;
    QTest::newRow("nginx state at the top of the wire form") << listWith("{%1,\"nginxOnline\":false}") << wire;
    QTest::newRow("nginx state in the settings form") << QByteArray(
        R"([{"id":1,"domainNames":["x"],"forwardHost":"h","forwardPort":1,)"
        R"("forwardScheme":"https","certificateId":2,"sslForced":true,)"
        R"("http2Support":false,"blockExploits":false,"allowWebsocketUpgrade":)"
        R"(false,"enabled":true,"accessListId":0,"advancedConfig":"a","nginxOnline":false,"nginxError":"e",)"
        R"("meta":{"nginx_online":true}}])") << int(KeyForm::PropertyNames);
    QTest::newRow("newer keys of 2.15") << listWith(
        "{%1,\"caching_enabled\":true,\"hsts_enabled\":true,\"hsts_subdomains\":false,"
        "\"trust_forwarded_proto\":true,\"locations\":[]}")
                                        << wire;
    QTest::newRow("newer keys as 0 and 1")
        << listWith("{%1,\"caching_enabled\":1,\"hsts_enabled\":0,\"hsts_subdomains\":1,\"trust_forwarded_proto\":0}")
        << wire;
    QTest::newRow("newer keys null") << listWith(
        "{%1,\"caching_enabled\":null,\"trust_forwarded_proto\":null,\"locations\":null}")
                                     << wire;
    QTest::newRow("newer key of another type") << listWith("{%1,\"hsts_enabled\":\"yes\"}") << wire;
    QTest::newRow("newer key repeated") << listWith("{%1,\"hsts_enabled\":false,\"hsts_enabled\":true}") << wire;
    QTest::newRow("custom locations") << listWith(
        "{%1,\"locations\":[{\"path\":\"/api\",\"forward_scheme\":\"http\",\"forward_host\":\"10.0.0.7\","
        "\"forward_port\":9000,\"forward_path\":\"\",\"advanced_config\":\"\"}]}")
                                      << wire;
    QTest::newRow("locations not a list") << listWith("{%1,\"locations\":{}}") << wire;
    QTest::newRow("newer keys in the settings form") << QByteArray(
        R"([{"id":1,"domainNames":["x"],"forwardHost":"h","forwardPort":1,)"
        R"("forwardScheme":"https","certificateId":2,"sslForced":true,)"
        R"("http2Support":false,"blockExploits":false,"allowWebsocketUpgrade":)"
        R"(false,"enabled":true,"accessListId":0,"advancedConfig":"a","cachingEnabled":true,"hstsEnabled":true,)"
        R"("hstsSubdomains":true,"trustForwardedProto":false,"locations":[]}])")
                                                     << int(KeyForm::PropertyNames);
    QTest::newRow("field repeated") << listWith("{%1,\"forward_port\":82}") << wire;
    QTest::newRow("extra key repeated") << listWith("{%1,\"meta\":1,\"meta\":{}}") << wire;
    QTest::newRow("field missing") << listWith(host(R"("id":2,"domain_names":["b"],"forward_host":"h")")) << wire;
    QTest::newRow("field null") << listWith(
        host(R"("id":2,"domain_names":["b"],"forward_host":null,"forward_port":81)"))
                                << wire;
    QTest::newRow("name not a string") << listWith(
        host(R"("id":2,"domain_names":[7],"forward_host":"h","forward_port":81)"))
                                       << wire;
    QTest::newRow("empty object") << listWith("{}") << wire;
    QTest::newRow("not an object") << listWith("[1]") << wire;
    QTest::newRow("a string element") << listWith("\"host\"") << wire;
    QTest::newRow("deeply nested extra key")
        << listWith("{%1,\"meta\":" + QByteArray(100, '[') + QByteArray(100, ']') + '}') << wire;
    QTest::newRow("nested past the parser's depth")
        << listWith("{%1,\"meta\":" + QByteArray(1030, '[') + QByteArray(1030, ']') + '}') << wire;
    QTest::newRow("trailing comma") << listWith("{%1},") << wire;
    QTest::newRow("text after the list") << QByteArray(listWith("{%1}") + " x") << wire;
    QTest::newRow("list not closed") << listWith("{%1}").chopped(1) << wire;
    QTest::newRow("object not closed") << listWith("{%1").chopped(1) << wire;
    QTest::newRow("broken further on after a missing field")
        << listWith(host(R"("id":2,"domain_names":["b"],"forward_host":"h")") + ",{\"id\":tru}") << wire;
    QTest::newRow("missing field, then a broken one")
        << listWith(host(R"("id":2,"domain_names":["b"],"forward_host":"h")") + ",{\"id\":3,}") << wire;
    QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf" + listWith("{%1}")) << wire;
    QTest::newRow("an object, not a list") << QByteArray(R"({"id":1})") << wire;
    QTest::newRow("empty") << QByteArray() << wire;
}

void TestProxyHost::listReadsAsTheParserDoes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, form);
    const auto [expected, expectedFailure] = parsedByTheParser(bytes, KeyForm(form));
    QList<ProxyHost> hosts;
    const QString failure = failureOf([&] { hosts = ProxyHost::listFromJson(bytes, KeyForm(form)); });
    QCOMPARE(failure, expectedFailure);
    QCOMPARE(hosts, expected);
}

namespace {

// 2,000 hosts of the 2.15 shape (1.3 MB, long enough to be read in parts); those `pick` chooses are written as
// `change` makes them of the plain host's text.
QByteArray longList(const std::function<bool(int)>& pick, const std::function<QByteArray(QByteArray)>& change)
{
    QByteArray list = "[";
    for (int id = 1; id <= 2000; ++id) {
        QByteArray host = test::hostList215(1, id);
        host = host.mid(1, host.size() - 2);
        if (id > 1)
            list += ',';
        list += pick(id) ? change(host) : host;
    }
    return list + ']';
}

std::function<QByteArray(QByteArray)> replacing(const QByteArray& before, const QByteArray& after)
{
    return [before, after](QByteArray host) { return host.replace(before, after); };
}

} // namespace

void TestProxyHost::longListReadsAsTheParserDoes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const auto every = [](int step) { return [step](int id) { return id % step == 0; }; };
    const auto only = [](int a, int b = 0) { return [a, b](int id) { return id == a || id == b; }; };

    QTest::newRow("strings holding brackets, braces and commas") << longList(
        every(1),
        replacing(R"("advanced_config":"")",
                  R"("advanced_config":"location / {\n},{\"id\":7,\"x\":[\"]\"],[{\\","x":["]},{[","{\"}"])"));
    QTest::newRow("escaped quotes and backslashes") << longList(
        every(1), replacing(R"("owner_user_id":1,)", R"("owner_user_id":1,"note":"\\\"},{\\","n":["\\",",{\"}"],)"));
    QTest::newRow("nested objects that open as hosts do") << longList(
        every(1), replacing(R"("owner_user_id":1,)", R"("owner_user_id":1,"owner":{"items":[{"id":1},{"id":2}]},)"));
    QTest::newRow("custom locations in every 50th host") << longList(
        every(50),
        replacing(R"("locations":[])",
                  R"("locations":[{"path":"/a","forward_scheme":"http","forward_host":"10.0.0.7","forward_port":9000,)"
                  R"("forward_path":"","advanced_config":""},{"path":"/b},{","forward_scheme":"https",)"
                  R"("forward_host":"10.0.0.8","forward_port":9001,"forward_path":"/x","advanced_config":""}])"));
    QTest::newRow("a port as a fraction in every 100th host")
        << longList(every(100), replacing(R"(,"access_list_id")", R"(.0,"access_list_id")"));
    QTest::newRow("a host missing a field in the middle")
        << longList(only(1000), replacing(R"("advanced_config":"",)", ""));
    QTest::newRow("two hosts missing fields") << longList(only(700, 1500), [](QByteArray host) {
        return host.replace(host.contains(R"("id":700,)") ? R"("forward_host")" : R"("advanced_config")", R"("x")");
    });
    QTest::newRow("broken in the middle")
        << longList(only(1000), replacing(R"("ssl_forced":true)", "\"ssl_forced\":tru"));
    QTest::newRow("a missing field, then broken further on") << longList(only(500, 1800), [](QByteArray host) {
        return host.contains(R"("id":500,)") ? host.replace(R"("advanced_config":"",)", "")
                                             : host.replace(R"("meta":{)", R"("meta":{,)");
    });
    QTest::newRow("a string element in the middle")
        << longList(only(1000), [](const QByteArray&) { return QByteArray("\"host\""); });
    QTest::newRow("an empty element in the middle")
        << longList(only(1000), [](QByteArray host) { return host.append(QByteArrayView(",")); });
    QTest::newRow("a string not closed in the middle")
        << longList(only(1000), replacing(R"("svc-1000.lab.example.net")", R"("svc-1000.lab.example.net)"));
    QTest::newRow("the list closed in the middle")
        << longList(only(1000), [](QByteArray host) { return host.append(QByteArrayView("]")); });
    QTest::newRow("list not closed") << longList(only(0), {}).chopped(1);
    QTest::newRow("text after the list") << longList(only(0), {}) + " ]";
}

// The same list read in parts on several threads: what a part cannot read, and a cut anywhere but between two
// hosts, give the single reader's (and so the parser's) result and message.
void TestProxyHost::longListReadsAsTheParserDoes()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(bytes.size() > (qsizetype(1) << 20));
    const auto [expected, expectedFailure] = parsedByTheParser(bytes, KeyForm::SnakeCase);
    QList<ProxyHost> hosts;
    const QString failure = failureOf([&] { hosts = ProxyHost::listFromJson(bytes, KeyForm::SnakeCase); });
    QCOMPARE(failure, expectedFailure);
    QCOMPARE(hosts, expected);
}

void TestProxyHost::largeListDecodes()
{
    const int count = 100000;
    const QByteArray list = test::hostList215(count);
    const QList<ProxyHost> hosts = ProxyHost::listFromJson(list, KeyForm::SnakeCase);
    QCOMPARE(hosts.size(), count);
    QCOMPARE(hosts.first().domainNames, QStringList{ QStringLiteral("svc-1.lab.example.net") });
    QCOMPARE(hosts.last().id, qint64(count));
    QCOMPARE(hosts.last().forwardPort, qint64(8000));
    QCOMPARE(hosts.at(6).enabled, false);
    // Any one of them reads as the parser reads it alone.
    const qsizetype at = list.indexOf(R"({"id":77777,)");
    const QByteArray one = list.mid(at, list.indexOf('}', list.indexOf("trust_forwarded_proto", at)) + 1 - at);
    QCOMPARE(hosts.at(77776), ProxyHost::fromJson(json::parseObject(one), KeyForm::SnakeCase));
}

void TestProxyHost::decodesObservedServerLists_data()
{
    QTest::addColumn<QString>("version");
    QTest::newRow("2.11.3") << QStringLiteral("v2.11.3");
    QTest::newRow("2.12.6") << QStringLiteral("v2.12.6");
    QTest::newRow("2.15.1") << QStringLiteral("v2.15.1");
}

// The list answers of three server versions as they came over the wire.
void TestProxyHost::decodesObservedServerLists()
{
    QFETCH(QString, version);
    const QByteArray answer = test::fixtureBytes(QStringLiteral("npm/proxy-hosts-%1.json").arg(version));
    QVERIFY(!answer.isEmpty());
    const QList<ProxyHost> hosts = ProxyHost::listFromJson(answer, KeyForm::SnakeCase);
    QCOMPARE(hosts.size(), 2);
    QCOMPARE(hosts[0].domain(), QStringLiteral("a.example.test"));
    QCOMPARE(hosts[0].forwardPort, qint64(9090));
    QCOMPARE(hosts[0].enabled, false);
    QCOMPARE(hosts[1].enabled, true);
}

void TestProxyHost::derivedProperties()
{
    ProxyHost host = ProxyHost::examples().first();
    QCOMPARE(host.domain(), QStringLiteral("home.home.arpa"));
    QCOMPARE(host.destination(), QStringLiteral("192.168.1.20:8123"));
    host.domainNames.clear();
    QCOMPARE(host.domain(), QStringLiteral("Untitled host"));
    host.forwardScheme = QStringLiteral("https");
    QCOMPARE(host.destination(), QStringLiteral("192.168.1.20:8123"));
}

void TestProxyHost::equalityAndHashCoverEveryField()
{
    const ProxyHost base = expectedServerHost();
    const QList<std::function<void(ProxyHost&)>> changes = {
        [](ProxyHost& h) { h.id = 8; },
        [](ProxyHost& h) { h.domainNames.append(QStringLiteral("c.example.test")); },
        [](ProxyHost& h) { std::swap(h.domainNames[0], h.domainNames[1]); },
        [](ProxyHost& h) { h.forwardHost = QStringLiteral("10.0.0.8"); },
        [](ProxyHost& h) { h.forwardPort = 9091; },
        [](ProxyHost& h) { h.forwardScheme = QStringLiteral("http"); },
        [](ProxyHost& h) { h.certificateId = 0; },
        [](ProxyHost& h) { h.sslForced = !h.sslForced; },
        [](ProxyHost& h) { h.http2Support = !h.http2Support; },
        [](ProxyHost& h) { h.blockExploits = !h.blockExploits; },
        [](ProxyHost& h) { h.allowWebsocketUpgrade = !h.allowWebsocketUpgrade; },
        [](ProxyHost& h) { h.enabled = !h.enabled; },
        [](ProxyHost& h) { h.accessListId = 0; },
        [](ProxyHost& h) { h.advancedConfig.clear(); },
    };
    QSet<size_t> hashes{ qHash(base) };
    for (const auto& change : changes) {
        ProxyHost other = base;
        change(other);
        QVERIFY(other != base);
        hashes.insert(qHash(other));
    }
    QCOMPARE(hashes.size(), changes.size() + 1);
    const ProxyHost copy = base;
    QVERIFY(copy == base);
    QCOMPARE(qHash(copy), qHash(base));
}

void TestProxyHost::examples()
{
    const QList<ProxyHost>& samples = ProxyHost::examples();
    QCOMPARE(samples.size(), 6);
    const QStringList words = { QStringLiteral("home"),  QStringLiteral("photos"), QStringLiteral("git"),
                                QStringLiteral("media"), QStringLiteral("status"), QStringLiteral("notes") };
    const QList<qint64> ports = { 8123, 2283, 3000, 8096, 3001, 8080 };
    for (int i = 0; i < 6; ++i) {
        const ProxyHost& host = samples[i];
        QCOMPARE(host.id, qint64(i + 1));
        QCOMPARE(host.domainNames, QStringList{ words[i] + QStringLiteral(".home.arpa") });
        QCOMPARE(host.forwardPort, ports[i]);
        QCOMPARE(host.forwardScheme, QStringLiteral("http"));
        // media is for the home network only; git has a custom location.
        QCOMPARE(host.accessListId, qint64(i == 3 ? 1 : 0));
        QCOMPARE(host.locations.size(), i == 2 ? 1 : 0);
        QVERIFY(host.advancedConfig.isEmpty());
        QVERIFY(host.http2Support && host.blockExploits && host.allowWebsocketUpgrade);
        const bool last = i == 5;
        QCOMPARE(host.certificateId, qint64(last ? 0 : 1));
        QCOMPARE(host.sslForced, !last);
        QCOMPARE(host.enabled, !last);
    }
    QCOMPARE(samples[1].forwardHost, QStringLiteral("192.168.1.24"));
    QCOMPARE(samples[2].forwardHost, QStringLiteral("192.168.1.30"));
    QCOMPARE(&ProxyHost::examples(), &samples);

    const ProxyCertificate certificate = ProxyCertificate::sample();
    QCOMPARE(certificate.id, qint64(1));
    QCOMPARE(certificate.niceName, QStringLiteral("Homelab wildcard"));
    QCOMPARE(certificate.domainNames, QStringList{ QStringLiteral("*.home.arpa") });
    QCOMPARE(certificate.provider, QStringLiteral("letsencrypt"));
    QVERIFY(certificate.expiresOn.isEmpty());
}

void TestProxyHost::certificateOptionalExpiry_data()
{
    QTest::addColumn<QByteArray>("expiry"); // the raw JSON member, or empty for none
    QTest::addColumn<QString>("expected");
    QTest::newRow("absent") << QByteArray() << QString();
    QTest::newRow("null") << QByteArray(R"(,"expires_on":null)") << QString();
    QTest::newRow("sqlite date") << QByteArray(R"(,"expires_on":"2027-03-01 10:00:00")") << "2027-03-01 10:00:00";
    QTest::newRow("iso date") << QByteArray(R"(,"expires_on":"2026-12-31T04:35:29.000Z")")
                              << "2026-12-31T04:35:29.000Z";
}

void TestProxyHost::certificateOptionalExpiry()
{
    QFETCH(QByteArray, expiry);
    QFETCH(QString, expected);
    const QByteArray bytes = R"([{"id":4,"nice_name":"test.example.com","domain_names":["test.example.com"],)"
                             R"("provider":"letsencrypt","owner_user_id":1)"
        + expiry + "}]";
    const QList<ProxyCertificate> list = ProxyCertificate::listFromJson(bytes, KeyForm::SnakeCase);
    QCOMPARE(list.size(), 1);
    QCOMPARE(list[0].id, qint64(4));
    QCOMPARE(list[0].niceName, QStringLiteral("test.example.com"));
    QCOMPARE(list[0].expiresOn, expected);
    for (KeyForm form : { KeyForm::SnakeCase, KeyForm::PropertyNames }) {
        const QJsonObject encoded = list[0].toJson(form);
        const QString key = form == KeyForm::SnakeCase ? QStringLiteral("expires_on") : QStringLiteral("expiresOn");
        QCOMPARE(encoded.contains(key), !expected.isEmpty());
        QCOMPARE(encoded.size(), expected.isEmpty() ? 4 : 5);
        QCOMPARE(ProxyCertificate::fromJson(encoded, form).expiresOn, expected);
    }
}

void TestProxyHost::certificateRequiredKeys_data()
{
    QTest::addColumn<QString>("key");
    for (const char* key : { "id", "nice_name", "domain_names", "provider" })
        QTest::newRow(key) << QString::fromLatin1(key);
}

void TestProxyHost::certificateRequiredKeys()
{
    QFETCH(QString, key);
    QJsonObject object = QJsonDocument::fromJson(R"({"id":4,"nice_name":"n","domain_names":["x.test"],
        "provider":"other","expires_on":"2027-01-01 00:00:00"})")
                             .object();
    QVERIFY(failureOf([&] { ProxyCertificate::fromJson(object, KeyForm::SnakeCase); }).isEmpty());
    object.remove(key);
    QVERIFY(failureOf([&] { ProxyCertificate::fromJson(object, KeyForm::SnakeCase); }).contains(key));
    QVERIFY(!failureOf([] {
                 ProxyCertificate::fromJson(QJsonObject{ { QStringLiteral("id"), 1 },
                                                         { QStringLiteral("nice_name"), QStringLiteral("n") },
                                                         { QStringLiteral("domain_names"), QJsonArray() },
                                                         { QStringLiteral("provider"), 5 } },
                                            KeyForm::SnakeCase);
             }).isEmpty());
}

void TestProxyHost::certificateMetaIsNeverKept()
{
    // A custom certificate's meta holds its private key; whatever its shape, it is not read.
    const QByteArray bytes = R"([{"id":9,"nice_name":"custom","domain_names":["nas.home.arpa"],"provider":"other",
        "expires_on":"2027-05-01 12:00:00","meta":{"certificate":"-----BEGIN CERTIFICATE-----",
        "certificate_key":"-----BEGIN PRIVATE KEY-----\nSECRETKEY\n-----END PRIVATE KEY-----"}},
        {"id":10,"nice_name":"odd","domain_names":[],"provider":"letsencrypt","meta":"not an object"}])";
    const QList<ProxyCertificate> list = ProxyCertificate::listFromJson(bytes, KeyForm::SnakeCase);
    QCOMPARE(list.size(), 2);
    for (const ProxyCertificate& certificate : list) {
        for (KeyForm form : { KeyForm::SnakeCase, KeyForm::PropertyNames }) {
            const QByteArray encoded = QJsonDocument(certificate.toJson(form)).toJson();
            QVERIFY(!encoded.contains("meta"));
            QVERIFY(!encoded.contains("SECRETKEY"));
        }
    }
}

void TestProxyHost::nginxStateFromMeta_data()
{
    QTest::addColumn<QByteArray>("meta"); // the value of "meta", or empty for none
    QTest::addColumn<bool>("online");
    QTest::addColumn<QString>("error");
    QTest::newRow("nginx took it") << QByteArray(R"({"nginx_online":true,"nginx_err":null})") << true << QString();
    QTest::newRow("nginx refused it") << QByteArray(
        R"({"nginx_online":false,"nginx_err":"nginx: [emerg] unknown directive \"x\""})")
                                      << false << QStringLiteral("nginx: [emerg] unknown directive \"x\"");
    QTest::newRow("a fresh host's empty meta") << QByteArray("{}") << true << QString();
    QTest::newRow("no meta") << QByteArray() << true << QString();
    QTest::newRow("meta not an object") << QByteArray(R"("broken")") << true << QString();
    QTest::newRow("0 and 1") << QByteArray(R"({"nginx_online":0,"nginx_err":"e"})") << false << QStringLiteral("e");
    QTest::newRow("a text for online") << QByteArray(R"({"nginx_online":"no","nginx_err":7})") << true << QString();
    QTest::newRow("a runaway error is cut")
        << QByteArray(R"({"nginx_online":false,"nginx_err":")" + QByteArray(5000, 'e') + R"("})") << false
        << QString(2000, QLatin1Char('e')) + QChar(0x2026);
    // Nothing else of meta is kept.
    QTest::newRow("other keys") << QByteArray(R"({"letsencrypt_email":"a@b","dns_challenge":true})") << true
                                << QString();
}

void TestProxyHost::nginxStateFromMeta()
{
    QFETCH(QByteArray, meta);
    QFETCH(bool, online);
    QFETCH(QString, error);
    QJsonObject object = serverHostObject();
    object.remove(QStringLiteral("meta"));
    object.insert(QStringLiteral("enabled"), true);
    if (!meta.isEmpty())
        object.insert(QStringLiteral("meta"), QJsonDocument::fromJson("[" + meta + "]").array().first());
    const ProxyHost host = ProxyHost::fromJson(object, KeyForm::SnakeCase);
    QCOMPARE(host.nginxOnline, online);
    QCOMPARE(host.nginxError, error);
    // A list is read alike.
    QCOMPARE(ProxyHost::listFromJson(QJsonDocument(QJsonArray{ object }).toJson(), KeyForm::SnakeCase),
             QList<ProxyHost>{ host });
    QCOMPARE(host.isOffline(), !online);
    // Both forms keep the state through JSON; a host nginx took is written without any of it.
    for (KeyForm form : { KeyForm::SnakeCase, KeyForm::PropertyNames }) {
        const QJsonObject written = host.toJson(form);
        QCOMPARE(ProxyHost::fromJson(written, form), host);
        QCOMPARE(ProxyHost::listFromJson(ProxyHost::listToJson({ host }, form), form), QList<ProxyHost>{ host });
        if (online && error.isEmpty()) {
            for (const char* key : { "meta", "nginxOnline", "nginxError" })
                QVERIFY2(!written.contains(QLatin1StringView(key)), key);
        }
        const QByteArray text = QJsonDocument(written).toJson(QJsonDocument::Compact);
        QVERIFY(!text.contains("letsencrypt_email"));
    }
    // A disabled host is not served anyway: it is not offline.
    ProxyHost disabled = host;
    disabled.enabled = false;
    QVERIFY(!disabled.isOffline());
}

void TestProxyHost::changesNameOnlyWhatDiffers()
{
    const ProxyHost base = expectedServerHost();
    QCOMPARE(ProxyHost::changes(base, base, KeyForm::SnakeCase), QJsonObject());
    ProxyHost other = base;
    other.enabled = !other.enabled;
    other.id = 99;
    other.nginxOnline = false;
    other.nginxError = QStringLiteral("refused");
    // Never the id, the enabled state or nginx's verdict: no editor changes those.
    QCOMPARE(ProxyHost::changes(base, other, KeyForm::SnakeCase), QJsonObject());
    other.forwardPort = 1;
    other.domainNames = { QStringLiteral("z.example.test") };
    other.http2Support = !other.http2Support;
    QCOMPARE(ProxyHost::changes(base, other, KeyForm::SnakeCase),
             (QJsonObject{ { QStringLiteral("forward_port"), 1 },
                           { QStringLiteral("domain_names"), QJsonArray{ QStringLiteral("z.example.test") } },
                           { QStringLiteral("http2_support"), other.http2Support } }));
    QCOMPARE(
        ProxyHost::changes(base, other, KeyForm::PropertyNames).keys(),
        (QStringList{ QStringLiteral("domainNames"), QStringLiteral("forwardPort"), QStringLiteral("http2Support") }));
}

QTEST_GUILESS_MAIN(TestProxyHost)
#include "tst_proxyhost.moc"
