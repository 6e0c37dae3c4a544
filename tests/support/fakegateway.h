#pragma once

#include "fakeserverbase.h"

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
#include <chrono>
#include <memory>
#include <optional>

class QSslServer;
class QSslSocket;
class QTemporaryDir;

namespace norvane::test {

// A self-signed certificate for CN localhost with the SANs localhost and 127.0.0.1, made once per test
// process with the openssl command-line tool.
struct TestCertificate
{
    QSslCertificate certificate;
    QSslKey key;

    static const TestCertificate& shared();
    // Another one for the same names and a new key, as a gateway has after its certificate was replaced (or
    // an impostor presents).
    static const TestCertificate& other();
    // "AB:CD:..." of the certificate's DER form.
    QString fingerprint() const;
};

// A UniFi gateway's Network Integration API (sites and DNS policies) on 127.0.0.1 over real HTTPS, as the
// published API and the observed exchanges describe it: the paging envelope, the API-key check with the
// two 401 bodies seen in the field, strict validation of policy bodies, 201 on create with "metadata",
// 404 for unknown sites and policies. It records every request it receives.
class FakeGateway : public QObject
{
    Q_OBJECT

public:
    static constexpr const char* apiPrefix = "/proxy/network/integration/v1/";
    // Where a self-hosted Network Application serves the same API.
    static constexpr const char* directApiPrefix = "/integration/v1/";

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
    // Serves the API under directApiPrefix alone, as a self-hosted Network Application does (404 elsewhere).
    void setSelfHosted(bool selfHosted) { m_prefix = selfHosted ? directApiPrefix : apiPrefix; }
    void setPageCap(int cap) { m_pageCap = cap; } // largest page answered (real: 200)
    void setOmitTotalCount(bool omit) { m_omitTotalCount = omit; }
    void setEndlessSites(bool endless) { m_endlessSites = endless; } // every sites page full, no totalCount
    // The next count requests are refused with 429 and the code api.rate-limit.exceeded, unprocessed, with this
    // Retry-After when it is not empty.
    void setRateLimited(int count, const QByteArray& retryAfter = QByteArray())
    {
        m_rateLimited = count;
        m_retryAfter = retryAfter;
    }
    // The answer to a create holds only these keys of the policy it stored, as a gateway cut short was seen to
    // answer; empty for the whole policy.
    void setCreateAnswerKeys(const QStringList& keys) { m_createAnswerKeys = keys; }
    // Every answer goes out only after this long (a slow gateway).
    void setDelay(std::chrono::milliseconds delay) { m_delay = delay; }
    // While holding, requests are recorded but not answered until releaseHeld(), which answers them and stops
    // holding.
    void setHolding(bool holding) { m_holding = holding; }
    void releaseHeld();
    int heldCount() const { return static_cast<int>(m_held.size()); }
    // Faults: the answer to requests of this method (empty: any) and path (a full path before the query, or a
    // prefix ending in "*"), in place of the gateway's own; a later answer for the same pair replaces an
    // earlier one.
    void setResponse(const QByteArray& method, const QByteArray& path, const CannedResponse& response);
    void clearResponses() { m_canned.clear(); }
    // Closes the listening socket and every open connection: later requests are refused.
    void stop();
    // Bytes handed out by endless answers so far, and those still streaming to a connected client.
    qint64 streamedBytes() const { return m_streamed; }
    int openStreams() const { return m_openStreams; }

    const QList<RecordedRequest>& requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }
    // Connections whose TLS handshake failed (the client refused the certificate).
    int failedHandshakes() const { return m_failedHandshakes; }
    // The certificate presented from the next connection on (TestCertificate::shared() at start).
    void setCertificate(const TestCertificate& certificate);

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

    struct CannedRule
    {
        QByteArray method;
        QByteArray path;
        CannedResponse response;
    };
    struct Held
    {
        QPointer<QSslSocket> socket;
        RecordedRequest request;
    };

    void onConnection();
    void onReadyRead(QSslSocket* socket);
    void dispatch(QSslSocket* socket, const RecordedRequest& request);
    // The first canned answer for the request that misbehaves (or, with false, that answers plainly).
    std::optional<CannedResponse> takeCanned(const RecordedRequest& request, bool misbehaviour);
    void misbehave(QSslSocket* socket, const CannedResponse& canned);
    Response respond(const RecordedRequest& request, const std::optional<CannedResponse>& canned);
    Response answer(const RecordedRequest& request);
    Response answerPolicies(const RecordedRequest& request, const QString& siteID,
                            const std::optional<QString>& policyID);
    void write(QSslSocket* socket, const Response& response);
    void resetMidBody(QSslSocket* socket, const CannedResponse& canned);

    QSslServer* m_server = nullptr;
    QHash<QSslSocket*, QByteArray> m_buffers;
    QString m_apiKey = QStringLiteral("test-api-key");
    QList<QJsonObject> m_sites;
    QMap<QString, QList<QJsonObject>> m_policies;
    QList<CannedRule> m_canned;
    QList<QPointer<QSslSocket>> m_silenced;
    qint64 m_streamed = 0;
    int m_openStreams = 0;
    QList<RecordedRequest> m_requests;
    QList<Held> m_held;
    QByteArray m_prefix = apiPrefix;
    int m_rateLimited = 0;
    QStringList m_createAnswerKeys;
    QByteArray m_retryAfter;
    int m_pageCap = 200;
    bool m_omitTotalCount = false;
    bool m_endlessSites = false;
    std::chrono::milliseconds m_delay{ 0 };
    bool m_holding = false;
    int m_failedHandshakes = 0;
};

} // namespace norvane::test
