// The fake proxy manager's certificate endpoints and health answer, per version as the schemas
// describe them: 2.11 and 2.12 take the Let's Encrypt e-mail and agreement in meta and test reachability with
// a GET, 2.15 refuses those keys, tests with a POST and lists DNS providers.
#include "fakeproxymanager.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QUrlQuery>

namespace norvane::test {

namespace {

// A name passes when it has at least one character and none from the excluded set. "*.example.com"
// passes because the asterisk is not excluded, while "a b.example", "a.example/x" and an empty
// text fail.
const QRegularExpression& domainPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[^&| @!#%^();:/\\\\}{=+?<>,~`'\"]+$"));
    return pattern;
}

// The file parts of a multipart/form-data body by name; only parts with a filename count, as the server's
// upload handler reads files only.
QHash<QString, QByteArray> fileParts(const RecordedRequest& request)
{
    // The body is walked from delimiter to delimiter. A request of another content type, or
    // without a boundary, gives an empty hash, which validateFiles() then answers as a missing
    // required property.
    QHash<QString, QByteArray> parts;
    const QByteArray type = request.header("Content-Type").value_or(QByteArray());
    const qsizetype at = type.indexOf("boundary=");
    if (!type.startsWith("multipart/form-data") || at < 0)
        return parts;
    // The 9 is the length of "boundary=". The rest of the header is taken as the boundary, so it
    // has to be the last parameter and unquoted. With "boundary=XYZ" the delimiter in the body is
    // "--XYZ".
    const QByteArray delimiter = "--" + type.mid(at + 9);
    qsizetype pos = request.body.indexOf(delimiter);
    while (pos >= 0) {
        pos += delimiter.size();
        // Two dashes straight after the delimiter ("--XYZ--") mark the end of the body, so no part
        // follows.
        if (request.body.mid(pos, 2) == "--")
            break;
        const qsizetype headEnd = request.body.indexOf("\r\n\r\n", pos);
        // The line break before a delimiter belongs to the delimiter, not to the file. Searching
        // for both together keeps those two bytes out of the part's content.
        const qsizetype next = request.body.indexOf(QByteArray("\r\n" + delimiter), headEnd);
        // A part without a blank line after its headers, or without a following delimiter, ends
        // the walk. Parts gathered before it are kept.
        if (headEnd < 0 || next < 0)
            break;
        const QByteArray head = request.body.mid(pos, headEnd - pos);
        static const QRegularExpression nameField(QStringLiteral("name=\"([^\"]*)\""));
        const QRegularExpressionMatch name = nameField.match(QString::fromUtf8(head));
        // The content starts 4 bytes after headEnd, past the blank line. With headEnd 100 and next
        // 350 it is the 246 bytes from 104 to 349. A second file under the same name replaces the
        // first.
        if (name.hasMatch() && head.contains("filename="))
            parts.insert(name.captured(1), request.body.mid(headEnd + 4, next - headEnd - 4));
        // Skipping the line break puts pos on the delimiter itself, which is where the top of the
        // loop expects it.
        pos = next + 2;
    }
    return parts;
}

// The text has no zone marker, so the time is converted to UTC first: 01:30 at UTC+1 is written as
// 00:30:00. The expiry dates set in this file go through here or through now().
QString sqlTime(const QDateTime& when)
{
    return when.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

// Runs the openssl command line tool, which must be on the PATH, and blocks until it is done. The
// name goes into both the subject and the DNS alternative names; validateFiles() takes a
// certificate's domains from the latter. Any failure gives a pair of empty arrays, so callers
// should check for that.
std::pair<QByteArray, QByteArray> FakeProxyManager::makeCertificatePem(const QString& name, int validDays)
{
    // The directory and both files are deleted when this goes out of scope, so the contents have
    // to be read into memory before returning.
    QTemporaryDir dir;
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"),
                  { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                    QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                    QStringLiteral("-nodes"), QStringLiteral("-keyout"), dir.filePath(QStringLiteral("key.pem")),
                    QStringLiteral("-out"), dir.filePath(QStringLiteral("cert.pem")), QStringLiteral("-days"),
                    QString::number(validDays), QStringLiteral("-subj"), QStringLiteral("/CN=") + name,
                    QStringLiteral("-addext"), QStringLiteral("subjectAltName=DNS:") + name });
    // waitForFinished() is also false when openssl could not be started, so a missing tool ends
    // here as well as a run longer than 60 seconds.
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        return {};
    QFile certificate(dir.filePath(QStringLiteral("cert.pem")));
    QFile key(dir.filePath(QStringLiteral("key.pem")));
    if (!certificate.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
        return {};
    return { certificate.readAll(), key.readAll() };
}

void FakeProxyManager::addDebug(Answer& answer)
{
    // A body that is not a JSON object parses to an empty one, has no "error" object and so is
    // left as it is. Answers that bring their own "debug", such as those of certificateNotFound()
    // and issueFailure(), keep it.
    QJsonObject body = QJsonDocument::fromJson(answer.body).object();
    if (answer.status < 400 || !body.value(QLatin1StringView("error")).isObject()
        || body.contains(QLatin1StringView("debug")))
        return;
    const QString line = QStringLiteral("Error: ")
        + body.value(QLatin1StringView("error")).toObject().value(QLatin1StringView("message")).toString();
    // The stack holds a single line made from the error's message: "Not Found - 7" becomes "Error:
    // Not Found - 7".
    body.insert(QStringLiteral("debug"), QJsonObject{ { QStringLiteral("stack"), QJsonArray{ line } } });
    answer.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// Every version answers a missing certificate alike.
FakeProxyManager::Answer FakeProxyManager::certificateNotFound(qint64 id) const
{
    const QString message = QStringLiteral("Not Found - ") + QString::number(id);
    // The stack repeats the message behind "Error: " and adds one frame, so id 7 gives "Not Found
    // - 7" in the error and "Error: Not Found - 7" as the first stack line.
    const QString line = QStringLiteral("Error: ") + message;
    return json(
        404,
        QJsonObject{
            { QStringLiteral("error"),
              QJsonObject{ { QStringLiteral("code"), 404 }, { QStringLiteral("message"), message } } },
            { QStringLiteral("debug"),
              QJsonObject{ { QStringLiteral("stack"),
                             QJsonArray{ line, QStringLiteral("    at /app/internal/certificate.js:281:12") } } } } });
}

// What the server answers when certbot fails: its error handler hides the message, and its stack holds
// certbot's output (between certbot's own first and last lines) and then the JavaScript frames.
FakeProxyManager::Answer FakeProxyManager::issueFailure(const QStringList& domains) const
{
    // The stack is one entry per line. With m_issueFailure set to two lines it has 10 entries:
    // this first line, the two, and the seven fixed ones below. Empty lines in the configured text
    // stay as empty entries.
    QJsonArray stack{ QStringLiteral("CommandError: Saving debug log to /tmp/letsencrypt-log/letsencrypt.log") };
    for (const QString& line : m_issueFailure.split(u'\n'))
        stack.append(line);
    // The first two literals have no comma between them and form one entry. The empty entry after
    // it separates certbot's text from the JavaScript frames.
    for (const char* line :
         { "Ask for help or search for solutions at https://community.letsencrypt.org. See the logfile "
           "/tmp/letsencrypt-log/letsencrypt.log or re-run Certbot with -v for more details.",
           "", "    at /app/lib/utils.js:16:13", "    at ChildProcess.exithandler (node:child_process:430:5)",
           "    at ChildProcess.emit (node:events:519:28)", "    at maybeClose (node:internal/child_process:1105:16)",
           "    at ChildProcess._handle.onexit (node:internal/child_process:305:5)" })
        stack.append(QString::fromUtf8(line));
    // The domains are joined by a bare comma, as in --domains "a.example,b.example". The
    // certificate name in the command is fixed and does not follow the certificate's id.
    const QString command
        = QStringLiteral("certbot certonly --config \"/etc/letsencrypt.ini\" --work-dir \"/tmp/letsencrypt-lib\" "
                         "--cert-name \"npm-1\" --domains \"")
        + domains.join(u',') + u'"';
    // Has the fields of a Node.js child process error: exit code 1, not killed and no signal,
    // together with the command that was run.
    const QJsonObject previous{
        { QStringLiteral("code"), 1 },
        { QStringLiteral("killed"), false },
        { QStringLiteral("signal"), QJsonValue::Null },
        { QStringLiteral("cmd"), command },
    };
    return json(
        500,
        QJsonObject{ { QStringLiteral("error"),
                       QJsonObject{ { QStringLiteral("code"), 500 },
                                    { QStringLiteral("message"), QStringLiteral("Internal Error") } } },
                     { QStringLiteral("debug"),
                       QJsonObject{ { QStringLiteral("stack"), stack }, { QStringLiteral("previous"), previous } } } });
}

// Gives the position in m_certificates, or -1 when no object has this id. The position holds only
// until the list changes, so it is looked up anew for each request and not kept.
int FakeProxyManager::indexOfCertificate(qint64 id) const
{
    for (int i = 0; i < m_certificates.size(); ++i)
        if (m_certificates[i].value(QLatin1StringView("id")).toInteger() == id)
            return i;
    return -1;
}

// An empty result means that the path is not handled here and the caller has to answer it; the
// plain list, GET nginx/certificates, is such a case. Otherwise the answer is final, errors
// included. The order matters: health comes first, then the path is claimed, then the token is
// checked, then the method decides.
std::optional<FakeProxyManager::Answer> FakeProxyManager::handleCertificates(const RecordedRequest& request,
                                                                             const QString& apiPath)
{
    const QByteArray& method = request.method;
    // The health answer is given before checkAuth() is reached, so it needs no token.
    if (apiPath.isEmpty() && method == "GET") {
        // The versions announced are 2.11.3, 2.12.6 and 2.15.1.
        const int minor = m_version == Version::V2_11 ? 11 : m_version == Version::V2_12 ? 12 : 15;
        const int revision = m_version == Version::V2_11 ? 3 : m_version == Version::V2_12 ? 6 : 1;
        QJsonObject health{
            { QStringLiteral("status"), QStringLiteral("OK") },
            { QStringLiteral("version"),
              QJsonObject{ { QStringLiteral("major"), 2 },
                           { QStringLiteral("minor"), minor },
                           { QStringLiteral("revision"), revision } } },
        };
        if (m_version == Version::V2_15)
            health.insert(QStringLiteral("setup"), true);
        return json(200, health);
    }
    // For "nginx/certificates/12/renew" the captures are 12 and "renew"; for
    // "nginx/certificates/12" the second is empty. Words such as "validate" do not match because
    // the id must be digits.
    static const QRegularExpression itemPattern(QStringLiteral("^nginx/certificates/(\\d+)(?:/(renew|upload))?$"));
    const bool modern = m_version == Version::V2_15;
    const QRegularExpressionMatch item = itemPattern.match(apiPath);
    // The method is checked here only for the bare collection path, whose GET belongs to the
    // caller. On the other paths a wrong method is claimed too and ends in the 404 at the bottom.
    // The DNS provider list is claimed for 2.15 alone.
    const bool mine = apiPath == QLatin1StringView("nginx/certificates/validate")
        || apiPath == QLatin1StringView("nginx/certificates/test-http")
        || (modern && apiPath == QLatin1StringView("nginx/certificates/dns-providers")) || item.hasMatch()
        || (apiPath == QLatin1StringView("nginx/certificates") && method == "POST");
    if (!mine)
        return std::nullopt;
    // Comes after the claim, so a path that is not handled here leaves the token check to the
    // caller.
    if (const std::optional<Answer> refused = checkAuth(request, apiPath))
        return *refused;

    if (apiPath == QLatin1StringView("nginx/certificates/dns-providers") && method == "GET") {
        return json(
            200,
            QJsonArray{
                QJsonObject{
                    { QStringLiteral("id"), QStringLiteral("cloudflare") },
                    { QStringLiteral("name"), QStringLiteral("Cloudflare") },
                    { QStringLiteral("credentials"),
                      QStringLiteral("# Cloudflare API "
                                     "token\ndns_cloudflare_api_token=0123456789abcdef0123456789abcdef01234567") } },
                QJsonObject{ { QStringLiteral("id"), QStringLiteral("vultr") },
                             { QStringLiteral("name"), QStringLiteral("Vultr") },
                             { QStringLiteral("credentials"), QStringLiteral("dns_vultr_key = YOUR_VULTR_API_KEY") } },
            });
    }
    // With the other version's method neither side of the condition holds, and the request falls
    // through to the 404: a GET on 2.15, a POST on 2.11 and 2.12.
    if (apiPath == QLatin1StringView("nginx/certificates/test-http")
        && ((modern && method == "POST") || (!modern && method == "GET")))
        return testHttp(request);
    // Without a place to put the files this only checks them and reports on the certificate;
    // nothing is stored.
    if (apiPath == QLatin1StringView("nginx/certificates/validate") && method == "POST")
        return validateFiles(request, nullptr);
    if (apiPath == QLatin1StringView("nginx/certificates") && method == "POST")
        return createCertificate(request);
    if (item.hasMatch()) {
        // The GET and DELETE branches use the index found here, while renewing and uploading are
        // given the id and look it up themselves.
        const qint64 id = item.captured(1).toLongLong();
        const QString action = item.captured(2);
        const int index = indexOfCertificate(id);
        if (action.isEmpty() && method == "GET")
            return index < 0 ? certificateNotFound(id) : json(200, m_certificates[index]);
        if (action.isEmpty() && method == "DELETE") {
            if (index < 0)
                return certificateNotFound(id);
            m_certificates.removeAt(index);
            return json(200, true);
        }
        if (action == QLatin1StringView("renew") && method == "POST")
            return renewCertificate(id);
        if (action == QLatin1StringView("upload") && method == "POST")
            return uploadCertificate(request, id);
    }
    // Reached by a claimed path with a method it does not take. PUT on certificate 7 gives "Not
    // Found - /nginx/certificates/7" on 2.15 and the same with "Item Not Found" on the older
    // versions.
    const QString prefix = modern ? QStringLiteral("Not Found - /") : QStringLiteral("Item Not Found - /");
    return error(404, prefix + apiPath);
}

// Both dialects are first reduced to one array of domains, from the JSON body on 2.15 and from the
// query on the older versions, and are then answered by the same loop.
FakeProxyManager::Answer FakeProxyManager::testHttp(const RecordedRequest& request)
{
    QJsonArray domains;
    if (m_version == Version::V2_15) {
        domains = request.json().value(QLatin1StringView("domains")).toArray();
        // "domains" must be the only member, so an additional key is refused with the same text as
        // an empty list.
        if (request.json().size() != 1 || domains.isEmpty())
            return error(400, QStringLiteral("data/domains must NOT have fewer than 1 items"));
    } else {
        // The query value is itself a JSON array, percent-encoded: domains=%5B%22a.example%22%5D
        // decodes to ["a.example"]. Text that is not valid JSON gives an empty array and is
        // refused below.
        const QString text = QUrlQuery(request.query()).queryItemValue(QStringLiteral("domains"), QUrl::FullyDecoded);
        domains = QJsonDocument::fromJson(text.toUtf8()).array();
        if (domains.isEmpty())
            return error(400, QStringLiteral("domains should be a JSON array of names"));
    }
    QJsonObject verdicts;
    // The answer maps each domain to its verdict, so a domain sent twice appears once.
    for (const QJsonValue& domain : std::as_const(domains))
        verdicts.insert(domain.toString(), m_reachability.value(domain.toString(), QStringLiteral("ok")));
    return json(200, verdicts);
}

// The checks run from the general schema to the rules of the provider, and the certificate is
// stored only after the last of them. A refused request therefore leaves the list and the next id
// unchanged.
FakeProxyManager::Answer FakeProxyManager::createCertificate(const RecordedRequest& request)
{
    const bool modern = m_version == Version::V2_15;
    // The schema messages differ by one word: "data should NOT have additional properties" on
    // 2.11, "data must NOT have additional properties" on the later versions.
    const QString must = m_version == Version::V2_11 ? QStringLiteral("should") : QStringLiteral("must");
    const QJsonObject body = request.json();
    for (auto it = body.begin(); it != body.end(); ++it)
        if (it.key() != QLatin1StringView("provider") && it.key() != QLatin1StringView("nice_name")
            && it.key() != QLatin1StringView("domain_names") && it.key() != QLatin1StringView("meta"))
            return error(400, QStringLiteral("data ") + must + QStringLiteral(" NOT have additional properties"));
    // A missing provider, or one that is not a string, reads as an empty text and is refused here
    // too.
    const QString provider = body.value(QLatin1StringView("provider")).toString();
    if (provider != QLatin1StringView("letsencrypt") && provider != QLatin1StringView("other"))
        return error(400, QStringLiteral("data/provider ") + must + QStringLiteral(" match pattern"));
    const QJsonObject meta = body.value(QLatin1StringView("meta")).toObject();
    QStringList metaKeys = { QStringLiteral("certificate"),
                             QStringLiteral("certificate_key"),
                             QStringLiteral("dns_challenge"),
                             QStringLiteral("dns_provider"),
                             QStringLiteral("dns_provider_credentials"),
                             QStringLiteral("letsencrypt_certificate"),
                             QStringLiteral("propagation_seconds") };
    // The accepted meta keys depend on the version: "key_type" is refused with 400 before 2.15,
    // and "letsencrypt_email" and "letsencrypt_agree" are refused on 2.15.
    if (modern)
        metaKeys << QStringLiteral("key_type");
    else
        metaKeys << QStringLiteral("letsencrypt_email") << QStringLiteral("letsencrypt_agree");
    for (auto it = meta.begin(); it != meta.end(); ++it)
        if (!metaKeys.contains(it.key()))
            return error(400, QStringLiteral("data/meta ") + must + QStringLiteral(" NOT have additional properties"));
    // A missing list reads as an empty array and passes this loop. Only the Let's Encrypt branch
    // insists on at least one name.
    const QJsonArray names = body.value(QLatin1StringView("domain_names")).toArray();
    for (const QJsonValue& name : names)
        if (!name.isString() || !domainPattern().match(name.toString()).hasMatch())
            return error(400, QStringLiteral("data/domain_names ") + must + QStringLiteral(" match pattern"));

    // The fields common to both providers. The id is only read here; the counter moves on once the
    // certificate is really stored.
    QJsonObject stored{
        { QStringLiteral("id"), m_nextCertificateId }, { QStringLiteral("created_on"), now() },
        { QStringLiteral("modified_on"), now() },      { QStringLiteral("owner_user_id"), 1 },
        { QStringLiteral("provider"), provider },      { QStringLiteral("domain_names"), names },
    };
    if (provider == QLatin1StringView("letsencrypt")) {
        if (names.isEmpty())
            return error(400,
                         QStringLiteral("data/domain_names ") + must + QStringLiteral(" NOT have fewer than 1 items"));
        // toBool() is true only for a JSON true, so an agreement sent as 1 or "true" does not
        // count.
        if (!modern
            && (meta.value(QLatin1StringView("letsencrypt_email")).toString().isEmpty()
                || !meta.value(QLatin1StringView("letsencrypt_agree")).toBool()))
            return error(400, QStringLiteral("An e-mail address and the agreement to the terms are required"));
        if (meta.value(QLatin1StringView("dns_challenge")).toBool()
            && (meta.value(QLatin1StringView("dns_provider")).toString().isEmpty()
                || meta.value(QLatin1StringView("dns_provider_credentials")).toString().isEmpty()))
            return error(400, QStringLiteral("A DNS challenge needs a provider and its credentials"));
        QStringList joined;
        for (const QJsonValue& name : names)
            joined.append(name.toString());
        // Checked after validation, so a malformed request still gets its 400 while a failure is
        // set, and before storing, so a failed issue leaves no certificate behind.
        if (!m_issueFailure.isEmpty())
            return issueFailure(joined);
        // The name is built from the domains, such as "a.example, b.example"; a nice_name in the
        // request is accepted but not used for this provider.
        stored.insert(QStringLiteral("nice_name"), joined.join(QStringLiteral(", ")));
        stored.insert(QStringLiteral("expires_on"), sqlTime(QDateTime::currentDateTimeUtc().addDays(90)));
        // Starts from the meta as it was sent and adds the issued certificate's subject and
        // issuer. Taking the first name relies on the check above that the list is not empty.
        QJsonObject kept = meta;
        // The server keeps the DNS credentials it was given; the client must not.
        kept.insert(QStringLiteral("letsencrypt_certificate"),
                    QJsonObject{ { QStringLiteral("cn"), names.first().toString() },
                                 { QStringLiteral("issuer"), QStringLiteral("C = US, O = Let's Encrypt, CN = E5") } });
        stored.insert(QStringLiteral("meta"), kept);
    } else {
        // A custom certificate is created empty; the upload fills it in.
        stored.insert(QStringLiteral("nice_name"), body.value(QLatin1StringView("nice_name")).toString());
        // Replaces the names from the request: a custom certificate gets its domains from the
        // uploaded file, in uploadCertificate().
        stored.insert(QStringLiteral("domain_names"), QJsonArray());
        // Until the upload sets the real date, the expiry is the moment of creation.
        stored.insert(QStringLiteral("expires_on"), now());
        stored.insert(QStringLiteral("meta"), QJsonObject());
    }
    // From here on nothing can fail, so the id is used up and the object stored together.
    ++m_nextCertificateId;
    m_certificates.append(stored);
    return json(201, stored);
}

// Shared by the plain check and the upload. When files is given it is filled only after the checks
// have passed, so a refusal leaves it untouched. Every refusal has status 400, which
// uploadCertificate() relies on to stop.
FakeProxyManager::Answer FakeProxyManager::validateFiles(const RecordedRequest& request, QJsonObject* files) const
{
    const QHash<QString, QByteArray> parts = fileParts(request);
    const QString must = m_version == Version::V2_11 ? QStringLiteral("should") : QStringLiteral("must");
    // Both files are required, and the message names the missing one: "data must have required
    // property 'certificate_key'". The intermediate certificate is optional.
    for (const QString& required : { QStringLiteral("certificate"), QStringLiteral("certificate_key") })
        if (!parts.contains(required))
            return error(400,
                         QStringLiteral("data ") + must + QStringLiteral(" have required property '") + required
                             + QLatin1Char('\''));
    for (auto it = parts.begin(); it != parts.end(); ++it)
        if (it.key() != QLatin1StringView("certificate") && it.key() != QLatin1StringView("certificate_key")
            && it.key() != QLatin1StringView("intermediate_certificate"))
            return error(400, QStringLiteral("data ") + must + QStringLiteral(" NOT have additional properties"));
    // Data that cannot be read as PEM gives an empty list. With a chain in the file, only the
    // first certificate is used for the names, the dates and the answer.
    const QList<QSslCertificate> certificates = QSslCertificate::fromData(parts.value(QStringLiteral("certificate")));
    if (certificates.isEmpty() || certificates.first().isNull())
        return error(400, QStringLiteral("Certificate is not valid"));
    // The key is judged by its PEM markers alone, so "BEGIN PRIVATE KEY" and "BEGIN EC PRIVATE
    // KEY" are both accepted.
    const QByteArray key = parts.value(QStringLiteral("certificate_key"));
    if (!key.contains("-----BEGIN") || !key.contains("PRIVATE KEY-----"))
        return error(400, QStringLiteral("Certificate Key is not valid"));
    const QSslCertificate& certificate = certificates.first();
    if (files) {
        // Only the DNS alternative names count as domains. A certificate that has just a common
        // name gives an empty list.
        QStringList names = certificate.subjectAlternativeNames().values(QSsl::DnsEntry);
        files->insert(QStringLiteral("domain_names"), QJsonArray::fromStringList(names));
        files->insert(QStringLiteral("expires_on"), sqlTime(certificate.expiryDate()));
        files->insert(QStringLiteral("certificate"), QString::fromLatin1(parts.value(QStringLiteral("certificate"))));
        files->insert(QStringLiteral("certificate_key"), QString::fromLatin1(key));
        // The key is left out when no such file was sent, so the stored meta has it only for
        // uploads that included one.
        if (parts.contains(QStringLiteral("intermediate_certificate")))
            files->insert(QStringLiteral("intermediate_certificate"),
                          QString::fromLatin1(parts.value(QStringLiteral("intermediate_certificate"))));
    }
    // The dates in the answer are seconds since 1970, unlike the text form of expires_on put into
    // files. A certificate without a common name gives an empty "cn".
    return json(
        200,
        QJsonObject{
            { QStringLiteral("certificate"),
              QJsonObject{ { QStringLiteral("cn"), certificate.subjectInfo(QSslCertificate::CommonName).value(0) },
                           { QStringLiteral("issuer"), certificate.issuerDisplayName() },
                           { QStringLiteral("dates"),
                             QJsonObject{ { QStringLiteral("from"), certificate.effectiveDate().toSecsSinceEpoch() },
                                          { QStringLiteral("to"), certificate.expiryDate().toSecsSinceEpoch() } } } } },
            { QStringLiteral("certificate_key"), true },
        });
}

// The certificate must exist and be a custom one before the files are looked at, and it changes
// only once they have passed. A second upload replaces the whole meta of the first.
FakeProxyManager::Answer FakeProxyManager::uploadCertificate(const RecordedRequest& request, qint64 id)
{
    const int index = indexOfCertificate(id);
    if (index < 0)
        return certificateNotFound(id);
    if (m_certificates[index].value(QLatin1StringView("provider")) != QLatin1StringView("other"))
        return error(400, QStringLiteral("Only custom certificates can be uploaded"));
    QJsonObject files;
    const Answer checked = validateFiles(request, &files);
    if (checked.status != 200)
        return checked;
    QJsonObject& stored = m_certificates[index];
    // take() removes the value from files as it returns it. After the domains and the expiry are
    // taken out, only the PEM texts are left, and these become the meta, so both calls must come
    // before files is stored.
    stored.insert(QStringLiteral("domain_names"), files.take(QStringLiteral("domain_names")));
    stored.insert(QStringLiteral("expires_on"), files.take(QStringLiteral("expires_on")));
    stored.insert(QStringLiteral("modified_on"), now());
    stored.insert(QStringLiteral("meta"), files);
    // As the real server does, the answer echoes the files, key included.
    return json(200, files);
}

FakeProxyManager::Answer FakeProxyManager::renewCertificate(qint64 id)
{
    const int index = indexOfCertificate(id);
    if (index < 0)
        return certificateNotFound(id);
    if (m_certificates[index].value(QLatin1StringView("provider")) != QLatin1StringView("letsencrypt"))
        return error(400, QStringLiteral("Only Let'sEncrypt certificates can be renewed"));
    // A configured failure returns before anything is written, so the certificate keeps its old
    // expiry and modification time.
    if (!m_issueFailure.isEmpty()) {
        QStringList domains;
        for (const QJsonValue& name : m_certificates[index].value(QLatin1StringView("domain_names")).toArray())
            domains.append(name.toString());
        return issueFailure(domains);
    }
    QJsonObject& stored = m_certificates[index];
    // The 90 days count from now, not from the old expiry: a certificate with 10 days left then
    // has 90, not 100. The id, the names and the creation time stay as they were.
    stored.insert(QStringLiteral("expires_on"), sqlTime(QDateTime::currentDateTimeUtc().addDays(90)));
    stored.insert(QStringLiteral("modified_on"), now());
    return json(200, stored);
}

} // namespace norvane::test
