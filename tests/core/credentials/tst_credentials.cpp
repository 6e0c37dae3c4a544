/*
 * Checks the JSON form of the login records and the session token without touching a keychain.
 * Valid records are compared with their exact bytes and then read back, so a renamed key or a
 * changed layout fails even if writing and reading still agree with each other. Data-driven tests
 * feed broken input to fromJsonBytes and expect a ServiceError each time. Keys are strict in name
 * and type; the certificate of a UniFi login is the one that may be absent, and unknown keys are
 * skipped.
 */
#include "common/serviceerror.h"
#include "credentials/credentials.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace norvane;

// The two saved login records and their JSON: property names, compact, all keys required.
class TestCredentials : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The exact bytes matter because saved items have to stay readable: a round trip alone would
    // not notice a key renamed on both sides.
    void proxyJsonUsesPropertyNames()
    {
        // The password holds a quote, a backslash and a non-ASCII letter, the characters that JSON
        // escaping or a wrong text encoding would damage.
        const ProxyCredentials credentials{ QStringLiteral("https://npm.home.arpa/api"),
                                            QStringLiteral("admin@home.arpa"), QStringLiteral("s\"e\\cret é") };
        const QByteArray bytes = credentials.toJsonBytes();
        // QJsonObject keeps its keys sorted, so email comes before password and url whatever the
        // order of the struct's fields. The quote and the backslash are escaped, and é stays as
        // plain UTF-8.
        QCOMPARE(bytes,
                 QByteArray("{\"email\":\"admin@home.arpa\",\"password\":\"s\\\"e\\\\cret "
                            "é\",\"url\":\"https://npm.home.arpa/api\"}"));
        QCOMPARE(ProxyCredentials::fromJsonBytes(bytes), credentials);
    }

    // Same check for the token record, whose expiry is written as ISO text with milliseconds and a
    // Z for UTC.
    void sessionTokenJsonUsesPropertyNames()
    {
        // The 536 milliseconds are there on purpose: a format that stopped at whole seconds would
        // lose them and fail both comparisons.
        const ProxySessionToken token{ QStringLiteral("https://npm.home.arpa/api"), QStringLiteral("admin@home.arpa"),
                                       QStringLiteral("eyJhbGciOiJSUzI1NiJ9.e30.c2ln"),
                                       QDateTime(QDate(2027, 1, 1), QTime(4, 38, 26, 536), Qt::UTC) };
        const QByteArray bytes = token.toJsonBytes();
        QCOMPARE(bytes,
                 QByteArray("{\"email\":\"admin@home.arpa\",\"expires\":\"2027-01-01T04:38:26.536Z\",\"token\":"
                            "\"eyJhbGciOiJSUzI1NiJ9.e30.c2ln\",\"url\":\"https://npm.home.arpa/api\"}"));
        QCOMPARE(ProxySessionToken::fromJsonBytes(bytes), token);
        // The expiry is kept in UTC, whatever zone it was given in.
        ProxySessionToken local = token;
        // The same instant seen one hour east: 04:38:26.536Z becomes 05:38:26.536+01:00.
        local.expires = token.expires.toOffsetFromUtc(3600);
        // QDateTime compares instants, so this fails if the offset is dropped without converting
        // the clock time.
        QCOMPARE(ProxySessionToken::fromJsonBytes(local.toJsonBytes()).expires, token.expires);
    }

    void invalidSessionTokenJsonFails_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // An unfinished object: each row using it adds the remaining members and the closing
        // brace.
        const QByteArray head = R"({"url":"u","email":"e",)";
        QTest::newRow("token missing") << head + R"("expires":"2027-01-01T04:38:26.536Z"})";
        QTest::newRow("expires missing") << head + R"("token":"t"})";
        QTest::newRow("expires not a date") << head + R"("token":"t","expires":"tomorrow"})";
        // The number is the same instant as in the rows above, in milliseconds since 1970. Only
        // the text form is accepted, even for a correct time.
        QTest::newRow("expires a number") << head + R"("token":"t","expires":1798778306536})";
        // The token and the login share url and email, so a login stored under the wrong account
        // must be caught by its missing token and expires.
        QTest::newRow("a login, not a token") << QByteArray(R"({"url":"u","email":"e","password":"p"})");
    }

    // Throwing matters here: a default value in place of a missing field would pass for a real
    // token.
    void invalidSessionTokenJsonFails()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY_THROWS_EXCEPTION(ServiceError, ProxySessionToken::fromJsonBytes(bytes));
    }

    // The expected column serves both directions, as the output of writing and as the input of
    // reading.
    void unifiJsonUsesPropertyNames_data()
    {
        QTest::addColumn<bool>("allowUntrusted");
        QTest::addColumn<QString>("certificate");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("untrusted allowed, certificate kept")
            << true << QStringLiteral("AB:CD:EF")
            << QByteArray("{\"allowUntrusted\":true,\"apiKey\":\"k-1\",\"certificateSHA256\":\"AB:CD:EF\","
                          "\"url\":\"https://192.168.1.1\"}");
        // As items were saved before the certificate was kept with them.
        QTest::newRow("untrusted allowed, no certificate")
            << true << QString()
            << QByteArray("{\"allowUntrusted\":true,\"apiKey\":\"k-1\",\"url\":\"https://192.168.1.1\"}");
        // The flag is written even when false, because reading requires the key.
        QTest::newRow("trusted only")
            << false << QString()
            << QByteArray("{\"allowUntrusted\":false,\"apiKey\":\"k-1\",\"url\":\"https://192.168.1.1\"}");
    }

    // With an empty certificate the key is left out altogether, and reading such an item gives the
    // empty certificate back.
    void unifiJsonUsesPropertyNames()
    {
        QFETCH(bool, allowUntrusted);
        QFETCH(QString, certificate);
        QFETCH(QByteArray, expected);
        const UniFiCredentials credentials{ QStringLiteral("https://192.168.1.1"), QStringLiteral("k-1"),
                                            allowUntrusted, certificate };
        QCOMPARE(credentials.toJsonBytes(), expected);
        QCOMPARE(UniFiCredentials::fromJsonBytes(expected), credentials);
    }

    // An empty password or API key is a valid value. The reader has to tell a key that is present
    // but empty from one that is missing.
    void emptySecretsRoundTrip()
    {
        const ProxyCredentials proxy{ QStringLiteral("http://npm.local/api"), QStringLiteral("a@b"), QString() };
        QCOMPARE(ProxyCredentials::fromJsonBytes(proxy.toJsonBytes()), proxy);
        const UniFiCredentials unifi{ QStringLiteral("https://gw"), QString(), false, QString() };
        QCOMPARE(UniFiCredentials::fromJsonBytes(unifi.toJsonBytes()), unifi);
    }

    // Extra members, including one with a nested list, neither fail the read nor change the three
    // known fields. An item with additional keys can therefore still be loaded.
    void unknownKeysAreIgnored()
    {
        const ProxyCredentials proxy = ProxyCredentials::fromJsonBytes(
            "{\"url\":\"http://h/api\",\"email\":\"e\",\"password\":\"p\",\"token\":\"x\",\"extra\":[1]}");
        // The inner parentheses keep the commas of the braced initializer from being taken as
        // separators between macro arguments.
        QCOMPARE(proxy, (ProxyCredentials{ QStringLiteral("http://h/api"), QStringLiteral("e"), QStringLiteral("p") }));
    }

    // The rows cover text that does not parse, a wrong top level, and each key in turn being
    // absent or of the wrong type.
    void invalidProxyJsonFails_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("not JSON") << QByteArray("url=http://h/api");
        QTest::newRow("empty") << QByteArray();
        // The object inside would be valid by itself; only the list around it makes the row fail.
        QTest::newRow("list") << QByteArray("[{\"url\":\"u\",\"email\":\"e\",\"password\":\"p\"}]");
        QTest::newRow("url missing") << QByteArray("{\"email\":\"e\",\"password\":\"p\"}");
        QTest::newRow("email missing") << QByteArray("{\"url\":\"u\",\"password\":\"p\"}");
        QTest::newRow("password missing") << QByteArray("{\"url\":\"u\",\"email\":\"e\"}");
        // A null counts as wrong input and is not turned into an empty password.
        QTest::newRow("password null") << QByteArray("{\"url\":\"u\",\"email\":\"e\",\"password\":null}");
        QTest::newRow("email a number") << QByteArray("{\"url\":\"u\",\"email\":7,\"password\":\"p\"}");
        QTest::newRow("url a list") << QByteArray("{\"url\":[\"u\"],\"email\":\"e\",\"password\":\"p\"}");
    }

    void invalidProxyJsonFails()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY_THROWS_EXCEPTION(ServiceError, ProxyCredentials::fromJsonBytes(bytes));
    }

    // The same kinds of damage for the gateway login, with rows for its boolean.
    void invalidUniFiJsonFails_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Cut off in the middle of the word true, as a partly written item would be.
        QTest::newRow("truncated") << QByteArray("{\"url\":\"u\",\"apiKey\":\"k\",\"allowUntrusted\":tr");
        QTest::newRow("string") << QByteArray("\"u\"");
        QTest::newRow("url missing") << QByteArray("{\"apiKey\":\"k\",\"allowUntrusted\":true}");
        QTest::newRow("apiKey missing") << QByteArray("{\"url\":\"u\",\"allowUntrusted\":true}");
        QTest::newRow("allowUntrusted missing") << QByteArray("{\"url\":\"u\",\"apiKey\":\"k\"}");
        // Neither the text "true" nor the number 1 in the next row is converted. A lenient reader
        // could otherwise allow untrusted certificates by accident.
        QTest::newRow("allowUntrusted a string")
            << QByteArray("{\"url\":\"u\",\"apiKey\":\"k\",\"allowUntrusted\":\"true\"}");
        QTest::newRow("allowUntrusted a number") << QByteArray("{\"url\":\"u\",\"apiKey\":\"k\",\"allowUntrusted\":1}");
        QTest::newRow("apiKey a boolean") << QByteArray("{\"url\":\"u\",\"apiKey\":false,\"allowUntrusted\":true}");
        // The certificate may be missing, but when the key is present its value has to be a
        // string.
        QTest::newRow("certificate a list")
            << QByteArray("{\"url\":\"u\",\"apiKey\":\"k\",\"allowUntrusted\":true,\"certificateSHA256\":[\"AB\"]}");
    }

    // Parse errors and field errors arrive as the same exception type, so callers need a single
    // catch.
    void invalidUniFiJsonFails()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY_THROWS_EXCEPTION(ServiceError, UniFiCredentials::fromJsonBytes(bytes));
    }
};

QTEST_GUILESS_MAIN(TestCredentials)
#include "tst_credentials.moc"
