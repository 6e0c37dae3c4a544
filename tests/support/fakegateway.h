#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <memory>
#include <optional>

class QSslServer;
class QSslSocket;
class QTemporaryDir;

namespace norvane::testing {

// A self-signed certificate for CN localhost with the SANs localhost and 127.0.0.1, made once per test
// process with the openssl command-line tool.
struct TestCertificate
{
    QSslCertificate certificate;
    QSslKey key;

    static const TestCertificate& shared();
};

// A UniFi gateway's Network Integration API (sites and DNS policies) on 127.0.0.1 over real HTTPS, as the
// published API and the observed exchanges describe it: the paging envelope, the API-key check with the
// two 401 bodies seen in the field, strict validation of policy bodies, 201 on create with "metadata",
// 404 for unknown sites and policies. It records every request it receives.
class FakeGateway : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        QByteArray method;
        QByteArray target; // path and query exactly as sent
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;

        QByteArray path() const { return target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?')); }
        QByteArray query() const
        {
            return target.indexOf('?') < 0 ? QByteArray() : target.mid(target.indexOf('?') + 1);
        }
        // The value of a header (case-insensitive name), or none when absent.
        std::optional<QByteArray> header(const QByteArray& name) const;
        QList<QByteArray> headerNames() const;
    };

    // A fixed answer for requests whose method (empty: any) and path (before the query) match.
    struct Override
    {
        QByteArray method;
        QByteArray path;
        int status = 500;
        QByteArray body;
        QList<std::pair<QByteArray, QByteArray>> headers;
    };

    static constexpr const char* apiPrefix = "/proxy/network/integration/v1/";

    explicit FakeGateway(QObject* parent = nullptr);
    ~FakeGateway() override;

    // Listens on 127.0.0.1, port 0.
    bool start();
    quint16 port() const;
    // "https://127.0.0.1:<port>" (or another host name for the same server).
    QString baseURL(const QString& host = QStringLiteral("127.0.0.1")) const;

    QString apiKey() const { return m_apiKey; }
    void setApiKey(const QString& key) { m_apiKey = key; }

    // Sites in the gateway's order; each has its own policy list.
    QString addSite(const QString& name, const QString& id = QString());
    void clearSites();
    QList<QJsonObject> policies(const QString& siteID) const { return m_policies.value(siteID); }
    // Stores a policy as the gateway holds it (with "metadata"); returns its id.
    QString addPolicy(const QString& siteID, QJsonObject policy);
    // Removes a policy behind the application's back, as another administrator would.
    void removePolicy(const QString& siteID, const QString& policyID);

    // Knobs.
    void setPageCap(int cap) { m_pageCap = cap; } // largest page answered (real: 200)
    void setOmitTotalCount(bool omit) { m_omitTotalCount = omit; }
    void setEndlessSites(bool endless) { m_endlessSites = endless; } // every sites page full, no totalCount
    void setResponseDelay(int ms) { m_delayMs = ms; }
    // While held, requests are recorded but not answered until releaseHeld().
    void setHoldResponses(bool hold) { m_hold = hold; }
    void releaseHeld();
    void addOverride(Override override) { m_overrides.append(std::move(override)); }
    void clearOverrides()
    {
        m_overrides.clear();
        m_faults.clear();
    }

    // Misbehaviour below HTTP's statuses, for requests whose method (empty: any) and path match.
    enum class Fault
    {
        Silent, // read the request, never answer
        ResetMidBody, // announce the whole body, send half of it, then reset the connection
        EndlessBody, // a chunked 200 answer that goes on until the client gives up
    };
    void addFault(QByteArray method, QByteArray path, Fault fault, QByteArray body = QByteArray());
    // Closes the listening socket and every open connection: later requests are refused.
    void stop();
    // Bytes written by EndlessBody answers so far.
    qint64 streamedBytes() const { return m_streamed; }

    const QList<Request>& requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }
    // Connections whose TLS handshake failed (the client refused the certificate).
    int failedHandshakes() const { return m_failedHandshakes; }

private:
    struct Connection;
    struct Response
    {
        Response(int s, QByteArray b, QList<std::pair<QByteArray, QByteArray>> h = {})
            : status(s)
            , body(std::move(b))
            , headers(std::move(h))
        {
        }
        int status;
        QByteArray body;
        QList<std::pair<QByteArray, QByteArray>> headers;
    };

    void onConnection();
    void onReadyRead(QSslSocket* socket);
    void dispatch(QSslSocket* socket, const Request& request);
    Response answer(const Request& request);
    Response answerPolicies(const Request& request, const QString& siteID, const std::optional<QString>& policyID);
    void write(QSslSocket* socket, const Response& response);
    bool misbehave(QSslSocket* socket, const Request& request);
    void resetMidBody(QSslSocket* socket, const QByteArray& body);
    void streamEndlessly(QSslSocket* socket);

    QSslServer* m_server = nullptr;
    QHash<QSslSocket*, QByteArray> m_buffers;
    QString m_apiKey = QStringLiteral("test-api-key");
    QList<QJsonObject> m_sites;
    QMap<QString, QList<QJsonObject>> m_policies;
    QList<Override> m_overrides;
    struct FaultRule
    {
        QByteArray method;
        QByteArray path;
        Fault fault;
        QByteArray body;
    };
    QList<FaultRule> m_faults;
    QList<QPointer<QSslSocket>> m_silenced;
    qint64 m_streamed = 0;
    QList<Request> m_requests;
    QList<std::pair<QPointer<QSslSocket>, Request>> m_held;
    int m_pageCap = 200;
    bool m_omitTotalCount = false;
    bool m_endlessSites = false;
    int m_delayMs = 0;
    bool m_hold = false;
    int m_failedHandshakes = 0;
};

} // namespace norvane::testing
