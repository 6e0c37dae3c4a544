// The texts the core library makes for the user (errors, activity titles, demo names, decoding descriptions)
// reach Qt's translation functions under the context lupdate records for them: under a translation that marks
// each text it is asked for, they come out marked. Without a translation they are the English ones.

#include "common/json.h"
#include "credentials/credentialstore.h"
#include "fakegateway.h"
#include "fakeproxymanager.h"
#include "faultykeychain.h"
#include "proxy/proxycertificate.h"
#include "proxy/proxyhost.h"
#include "proxy/proxystore.h"
#include "taskresult.h"
#include "unifi/dnsrecord.h"
#include "unifi/dnsrecordkind.h"
#include "unifi/unifistore.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

using namespace norvane;
using norvane::test::FaultyKeychain;
using namespace Qt::StringLiterals;
using Operation = FaultyKeychain::Operation;

namespace {

// A translation that marks every text it is asked for and remembers the context it was asked under.
class MarkingTranslator : public QTranslator
{
public:
    // The brackets go around the source before its placeholders are filled: "Error %1" becomes
    // "⟦Error %1⟧" and, once the caller has put in 5, "⟦Error 5⟧". A text that did not pass
    // through here therefore shows up without brackets.
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        m_contexts.insert(QString::fromUtf8(source), QString::fromUtf8(context));
        return u"⟦"_s + QString::fromUtf8(source) + u"⟧"_s;
    }
    // A QTranslator without a loaded catalogue counts as empty, and installTranslator() returns
    // false for an empty one, which would fail the check in textsAreTranslated().
    bool isEmpty() const override { return false; }

    // Gives an empty string for a source that was not asked for, which matches none of the
    // expected contexts.
    QString contextOf(const QString& source) const { return m_contexts.value(source); }
    // Without this a row could pass on a context that an earlier row had recorded.
    void forget() { m_contexts.clear(); }

private:
    // Mutable because translate() is const in QTranslator. A source asked for under two contexts
    // keeps the later one.
    mutable QHash<QString, QString> m_contexts;
};

// A demo store on a settings file of its own, so no test reaches the user's settings.
struct DemoStore
{
    // The order of the three members matters: the settings need the folder's path and the store
    // needs the settings. They are destroyed in reverse, so the store goes first and the folder
    // last.
    QTemporaryDir dir;
    QSettings settings{ dir.filePath(u"settings.ini"_s), QSettings::IniFormat };
    ProxyStore store{ &settings };
};

// Everything but the names is filled in, so an empty list gives a host that lacks nothing else.
ProxyHost hostNamed(const QStringList& domainNames)
{
    ProxyHost host;
    host.domainNames = domainNames;
    host.forwardHost = u"10.0.0.5"_s;
    host.forwardPort = 8000;
    host.forwardScheme = u"http"_s;
    host.enabled = true;
    return host;
}

QString failureOf(QCoro::Task<> task)
{
    // The qualified name picks the helper from taskresult.h; without it the function would call
    // itself. The task is moved because a QCoro task cannot be copied.
    return test::failureOf(std::move(task));
}

// Takes a plain function pointer, so only lambdas without captures fit. Only a ServiceError is
// turned into its message; another exception leaves this function and fails the test.
QString decodingFailure(void (*decode)())
{
    try {
        decode();
    } catch (const ServiceError& error) {
        return error.message();
    }
    // Matches no expected text, so a decoder that does not throw appears as a readable mismatch.
    // The other texts in parentheses in these helpers serve the same end, as QVERIFY cannot be
    // used in a function that returns a value.
    return u"(no failure)"_s;
}

QString invalidServerURL()
{
    DemoStore demo;
    // The address lacks a scheme, which is what the expected message asks for.
    return failureOf(demo.store.connect(u"npm.home.arpa"_s, u"admin@home.arpa"_s, u"secret"_s, false));
}

QString refusedLogin()
{
    test::FakeProxyManager fake;
    if (!fake.start())
        return u"(no server)"_s;
    // The login request gets the 503 that the expected text repeats; the source text recorded for
    // it still has %1 in that place.
    fake.setResponse("POST", u"tokens"_s, test::CannedResponse{ 503, {}, {} });
    DemoStore demo;
    return failureOf(demo.store.connect(fake.baseURL(), u"admin@home.arpa"_s, u"secret"_s, false));
}

QString createdTitle()
{
    DemoStore demo;
    QCoro::waitFor(demo.store.save(hostNamed({ u"new.home.arpa"_s }), true));
    // An empty activity list gives an empty string and so a failed comparison, where constFirst()
    // would read from an empty list.
    return demo.store.activity().isEmpty() ? QString() : demo.store.activity().constFirst().title;
}

QString deletedTitle()
{
    DemoStore demo;
    // Needs a demo store that starts with at least one host, since constFirst() must not be called
    // on an empty list.
    QCoro::waitFor(demo.store.deleteHost(demo.store.hosts().constFirst()));
    return demo.store.activity().isEmpty() ? QString() : demo.store.activity().constFirst().title;
}

// The activity detail of a host without names is the host's shown name.
QString untitledDetail()
{
    DemoStore demo;
    QCoro::waitFor(demo.store.save(hostNamed({}), true));
    return demo.store.activity().isEmpty() ? QString() : demo.store.activity().constFirst().detail;
}

// A server that never answers, given a tenth of a second.
QString timedOut()
{
    test::FakeProxyManager fake;
    if (!fake.start())
        return u"(no server)"_s;
    fake.setSilent(true);
    DemoStore demo;
    // Set before connect() so that it applies to the login request, and short so that the row does
    // not sit out the store's usual limit.
    demo.store.setRequestTimeout(std::chrono::milliseconds(100));
    return failureOf(demo.store.connect(fake.baseURL(), u"admin@home.arpa"_s, u"secret"_s, false));
}

// A demo change on a settings path that is a folder.
QString unsavedChange()
{
    QTemporaryDir dir;
    // A folder cannot be opened as a file for writing, so saving fails whichever user runs the
    // test; file permissions alone would not stop root.
    if (!QDir(dir.path()).mkdir(u"settings.ini"_s))
        return u"(no folder)"_s;
    QSettings settings(dir.filePath(u"settings.ini"_s), QSettings::IniFormat);
    ProxyStore store(&settings);
    QCoro::waitFor(store.deleteHost(store.hosts().constFirst()));
    // This failure is not read from an exception: the deletion itself completes, and the message
    // is taken from the store's error().
    return store.error();
}

QString demoServerName()
{
    DemoStore demo;
    return demo.store.serverName();
}

QString sampleCertificateName()
{
    DemoStore demo;
    return demo.store.certificates().isEmpty() ? QString() : demo.store.certificates().constFirst().niceName;
}

QString untitledHost()
{
    // A default-made host has no domain names, so domain() falls back to its substitute text.
    return ProxyHost().domain();
}

// The keychain answers with a record that is no login.
QString undecodableCredentials()
{
    auto keychain = std::make_shared<FaultyKeychain>();
    // The read succeeds and the record is valid JSON, but "url" holds a number, so it is the
    // decoding that fails and not the keychain.
    keychain->setResult(Operation::Read,
                        KeychainResult{ KeychainResult::Status::Success, QByteArrayLiteral("{\"url\":1}"), {}, 0 });
    // The backend is shared by the whole process, so it outlasts this function until cleanup()
    // resets it.
    CredentialStore::setBackend(keychain);
    // loadProxy() yields a result while failureOf() takes a task without one, so a small coroutine
    // awaits it and drops the value. It captures nothing, so its frame does not depend on the
    // lambda object.
    return failureOf([]() -> QCoro::Task<> { co_await CredentialStore::loadProxy(); }());
}

// The keychain's own description is its text, not ours; the code stands in when it gives none.
QString keychainFailureCode()
{
    auto keychain = std::make_shared<FaultyKeychain>();
    // With an empty description only the code 5 is left to report, which gives "Error 5" inside
    // "Keychain: ".
    keychain->fail(Operation::Write, QString(), 5);
    CredentialStore::setBackend(keychain);
    return failureOf(CredentialStore::save(ProxyCredentials{ u"https://npm.home.arpa/api"_s, u"a@b"_s, u"pw"_s }));
}

QString failedRestore()
{
    auto keychain = std::make_shared<FaultyKeychain>();
    keychain->fail(Operation::Read, u"The keychain is locked"_s);
    CredentialStore::setBackend(keychain);
    DemoStore demo;
    // restoreConnection() does not pass the keychain's failure on as an exception here; the text
    // is read from error() once the task is done.
    QCoro::waitFor(demo.store.restoreConnection());
    return demo.store.error();
}

QString notAnObject()
{
    // An array is valid JSON, so the complaint is about the top-level type and not about the
    // syntax.
    return decodingFailure([] { json::parseObject(QByteArrayLiteral("[1, 2]")); });
}

QString wrongType()
{
    // The value is present but a number, unlike in missingValue(), where the object has no such
    // key at all.
    return decodingFailure([] { json::requireString(QJsonObject{ { u"name"_s, 1 } }, QLatin1StringView("name")); });
}

QString missingValue()
{
    return decodingFailure([] { json::requireBool(QJsonObject{}, QLatin1StringView("enabled")); });
}

// A demo gateway on a settings file of its own.
struct DemoGateway
{
    // The same order of members as in DemoStore, for the same reason.
    QTemporaryDir dir;
    QSettings settings{ dir.filePath(u"settings.ini"_s), QSettings::IniFormat };
    UniFiStore store{ &settings };
};

QString invalidRecord()
{
    DNSRecord record = DNSRecord::examples().constFirst();
    // The rest of the record stays as in the example, so the domain is the one thing changed
    // before payload() checks it.
    record.domain = u"not a domain"_s;
    try {
        record.payload();
    } catch (const ServiceError& error) {
        return error.message();
    }
    return u"(no failure)"_s;
}

QString forwardDomainTitle()
{
    return DNSRecordKinds::title(DNSRecordKind::forwardDomain);
}

QString recordCreatedTitle()
{
    DemoGateway demo;
    DNSRecord record = DNSRecord::examples().constFirst();
    // A domain of its own keeps the record from running into the duplicate check that
    // duplicateRecord() provokes.
    record.domain = u"new.home.arpa"_s;
    QCoro::waitFor(demo.store.save(record, true));
    return demo.store.activity().isEmpty() ? QString() : demo.store.activity().constFirst().title;
}

// The record type inside the sentence is a name, not a word to translate.
QString duplicateRecord()
{
    DemoGateway demo;
    DNSRecord record = DNSRecord::examples().constFirst();
    // Domain and type stay those of the example while the id is emptied and the address changed,
    // so the refusal cannot rest on an equal id or address.
    record.id.clear();
    record.ipv4Address = u"192.168.1.99"_s;
    return failureOf(demo.store.save(record, true));
}

QString invalidGatewayAddress()
{
    DemoGateway demo;
    // The address is well formed but uses http, and the expected message asks for HTTPS.
    return failureOf(demo.store.connect(u"http://192.168.1.1"_s, u"key"_s, false, false));
}

// A gateway whose every page of sites is full, without end.
QString tooManyResults()
{
    test::FakeGateway gateway;
    if (!gateway.start())
        return u"(no gateway)"_s;
    // The connect has to give up by itself: if it kept asking for the next page, this row would
    // not end.
    gateway.setEndlessSites(true);
    DemoGateway demo;
    return failureOf(demo.store.connect(gateway.baseURL(), gateway.apiKey(), true, false));
}

QString demoGatewayLabel()
{
    DemoGateway demo;
    return demo.store.connectionLabel();
}

using Produce = QString (*)();

} // namespace

// Lets the function pointer travel through the test's data table. The macro must stand at global
// scope, hence its place after the unnamed namespace.
Q_DECLARE_METATYPE(Produce)

class TestCoreTranslations : public QObject
{
    Q_OBJECT

private:
    // One object for all rows, installed only by textsAreTranslated().
    MarkingTranslator m_translator;

    // Kept out of the slots so that Qt Test does not run it as a test of its own.
    void rows();

private Q_SLOTS:
    // Runs after each data row, also after a failed one, so neither the translator nor a fake
    // keychain reaches the next row. Removing a translator that is not installed only returns
    // false, which is the case after the rows in English.
    void cleanup()
    {
        QCoreApplication::removeTranslator(&m_translator);
        m_translator.forget();
        CredentialStore::setBackend(nullptr);
    }

    // Both tests are fed by the same rows, so a new text gets its translated and its English check
    // at once.
    void textsAreTranslated_data() { rows(); }
    void textsAreTranslated();
    void withoutATranslationTheTextsAreEnglish_data() { rows(); }
    void withoutATranslationTheTextsAreEnglish();
};

// Each row: what makes the text, the English text, the text under the marking translation, and the source
// text with the context a translator finds it under.
void TestCoreTranslations::rows()
{
    QTest::addColumn<Produce>("produce");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("marked");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("context");

    // The contexts that several rows share; a context used less often is written out in its row.
    const QString store = u"norvane::ProxyStore"_s;
    const QString credentials = u"norvane::CredentialStore"_s;
    const QString json = u"norvane::json"_s;

    // The conversion makes the value a function pointer of exactly the column's type, which the
    // data table demands.
    QTest::newRow("invalid server URL") << Produce(invalidServerURL)
                                        << u"Enter a valid server URL, including http:// or https://."_s
                                        << u"⟦Enter a valid server URL, including http:// or https://.⟧"_s
                                        << u"Enter a valid server URL, including http:// or https://."_s << store;
    QTest::newRow("HTTP status") << Produce(refusedLogin)
                                 << u"The server returned HTTP 503. Check your connection and permissions."_s
                                 << u"⟦The server returned HTTP 503. Check your connection and permissions.⟧"_s
                                 << u"The server returned HTTP %1. Check your connection and permissions."_s
                                 << u"norvane::ProxyTransport"_s;
    QTest::newRow("request timed out") << Produce(timedOut) << u"The request timed out."_s
                                       << u"⟦The request timed out.⟧"_s << u"The request timed out."_s
                                       << u"norvane::HttpExchange"_s;
    QTest::newRow("unsaved demo change")
        << Produce(unsavedChange)
        << u"The change could not be written to the settings file; it will be lost when Norvane quits."_s
        << u"⟦The change could not be written to the settings file; it will be lost when Norvane quits.⟧"_s
        << u"The change could not be written to the settings file; it will be lost when Norvane quits."_s
        << u"norvane::Store"_s;
    QTest::newRow("host created") << Produce(createdTitle) << u"Proxy host created"_s << u"⟦Proxy host created⟧"_s
                                  << u"Proxy host created"_s << store;
    QTest::newRow("host deleted") << Produce(deletedTitle) << u"Proxy host deleted"_s << u"⟦Proxy host deleted⟧"_s
                                  << u"Proxy host deleted"_s << store;
    QTest::newRow("demo server name") << Produce(demoServerName) << u"Homelab"_s << u"⟦Homelab⟧"_s << u"Homelab"_s
                                      << store;
    QTest::newRow("sample certificate") << Produce(sampleCertificateName) << u"Homelab wildcard"_s
                                        << u"⟦Homelab wildcard⟧"_s << u"Homelab wildcard"_s
                                        << u"norvane::ProxyCertificate"_s;
    QTest::newRow("untitled host") << Produce(untitledHost) << u"Untitled host"_s << u"⟦Untitled host⟧"_s
                                   << u"Untitled host"_s << u"norvane::ProxyHost"_s;
    // The same text as in the row above, but reached by saving the host, so the activity entry is
    // covered as well.
    QTest::newRow("untitled host's activity") << Produce(untitledDetail) << u"Untitled host"_s << u"⟦Untitled host⟧"_s
                                              << u"Untitled host"_s << u"norvane::ProxyHost"_s;
    QTest::newRow("undecodable credentials")
        << Produce(undecodableCredentials) << u"The saved credentials could not be decoded. Please connect again."_s
        << u"⟦The saved credentials could not be decoded. Please connect again.⟧"_s
        << u"The saved credentials could not be decoded. Please connect again."_s << credentials;
    // Two texts are nested: "Keychain: %1" gives the outer brackets and "Error %1" the inner ones.
    // The source column holds the inner text, as the next row looks up the outer one.
    QTest::newRow("keychain error code") << Produce(keychainFailureCode) << u"Keychain: Error 5"_s
                                         << u"⟦Keychain: ⟦Error 5⟧⟧"_s << u"Error %1"_s << credentials;
    // The keychain's own words have no brackets of their own, because they are inserted as they
    // come and not translated.
    QTest::newRow("failed restore") << Produce(failedRestore)
                                    << u"Could not restore the proxy connection. Keychain: The keychain is locked"_s
                                    << u"⟦Could not restore the proxy connection. ⟦Keychain: The keychain is locked⟧⟧"_s
                                    << u"Keychain: %1"_s << credentials;
    QTest::newRow("not an object") << Produce(notAnObject)
                                   << u"The data couldn’t be read because it is not an object."_s
                                   << u"⟦The data couldn’t be read because it is not an object.⟧"_s
                                   << u"The data couldn’t be read because it is not an object."_s << json;
    // The name of the type is translated by itself and then put into the sentence, hence the inner
    // brackets; the key "name" is data and gets none.
    QTest::newRow("wrong type") << Produce(wrongType)
                                << u"The data couldn’t be read because the value “name” is not a string."_s
                                << u"⟦The data couldn’t be read because the value “name” is not ⟦a string⟧.⟧"_s
                                << u"a string"_s << json;
    QTest::newRow("missing value") << Produce(missingValue)
                                   << u"The data couldn’t be read because the value “enabled” is missing."_s
                                   << u"⟦The data couldn’t be read because the value “enabled” is missing.⟧"_s
                                   << u"The data couldn’t be read because the value “%1” is missing."_s << json;

    const QString gateway = u"norvane::UniFiStore"_s;
    QTest::newRow("invalid record") << Produce(invalidRecord) << u"Enter a valid domain."_s
                                    << u"⟦Enter a valid domain.⟧"_s << u"Enter a valid domain."_s
                                    << u"norvane::DNSRecord"_s;
    QTest::newRow("forward domain title") << Produce(forwardDomainTitle) << u"Forward Domain"_s << u"⟦Forward Domain⟧"_s
                                          << u"Forward Domain"_s << u"norvane::DNSRecordKinds"_s;
    QTest::newRow("record created") << Produce(recordCreatedTitle) << u"DNS record created"_s
                                    << u"⟦DNS record created⟧"_s << u"DNS record created"_s << gateway;
    // The first A is the article, the second the record type filled in for %1.
    QTest::newRow("duplicate record") << Produce(duplicateRecord)
                                      << u"A A record already exists for this domain in the selected site."_s
                                      << u"⟦A A record already exists for this domain in the selected site.⟧"_s
                                      << u"A %1 record already exists for this domain in the selected site."_s
                                      << gateway;
    QTest::newRow("invalid gateway address")
        << Produce(invalidGatewayAddress)
        << u"Enter the gateway HTTPS address, such as https://192.168.1.1, without an API path."_s
        << u"⟦Enter the gateway HTTPS address, such as https://192.168.1.1, without an API path.⟧"_s
        << u"Enter the gateway HTTPS address, such as https://192.168.1.1, without an API path."_s << gateway;
    QTest::newRow("too many results") << Produce(tooManyResults) << u"The gateway returned too many results."_s
                                      << u"⟦The gateway returned too many results.⟧"_s
                                      << u"The gateway returned too many results."_s << u"norvane::UniFiTransport"_s;
    QTest::newRow("demo gateway") << Produce(demoGatewayLabel) << u"Demo Gateway"_s << u"⟦Demo Gateway⟧"_s
                                  << u"Demo Gateway"_s << gateway;
}

void TestCoreTranslations::textsAreTranslated()
{
    QFETCH(Produce, produce);
    QFETCH(QString, marked);
    QFETCH(QString, source);
    QFETCH(QString, context);

    // Installed before the text is produced, because the text is translated at the moment it is
    // made.
    QVERIFY(QCoreApplication::installTranslator(&m_translator));
    QCOMPARE(produce(), marked);
    // The marking works under any context, so the comparison above would pass even with a wrong
    // one, under which a real catalogue would not find the text. The lookup must follow produce(),
    // which fills the record.
    QCOMPARE(m_translator.contextOf(source), context);
}

void TestCoreTranslations::withoutATranslationTheTextsAreEnglish()
{
    QFETCH(Produce, produce);
    QFETCH(QString, english);

    // No translator is installed here, as cleanup() removes the marking one after each row, so Qt
    // hands back the source text.
    QCOMPARE(produce(), english);
}

// Without a display, but still with an application object: installing translators and waiting for
// the stores' tasks both depend on it.
QTEST_GUILESS_MAIN(TestCoreTranslations)
#include "tst_coretranslations.moc"
