#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

namespace norvane {

class HttpSession;

// The certificate API's exchanges: like ProxyTransport::request, but for bodies that are not JSON objects
// (multipart uploads, JSON arrays) and with the server's own error text in the failure, since what certbot or
// the certificate check says is what the user needs to read. Redirects are never followed: a request that
// carries a private key goes to the address the user connected to, or nowhere.
namespace CertificateTransport {

// Issuing runs certbot on the server, which may stay silent for minutes.
inline constexpr std::chrono::milliseconds issueTimeout{ 600000 };

QCoro::Task<QByteArray> request(QString path, QByteArray method, std::optional<QByteArray> body, QByteArray contentType,
                                QString base, QString token, std::shared_ptr<HttpSession> session,
                                std::chrono::milliseconds timeout);

// A multipart/form-data body of file parts, as the server's upload handler reads them; returns the body and
// sets contentType. Parts with an empty value are left out.
QByteArray multipart(const QList<std::pair<QByteArray, QByteArray>>& files, QByteArray& contentType);

// The server's message out of an error body ({"error":{"message":...}}), empty when it has none.
QString serverMessage(const QByteArray& body);

} // namespace CertificateTransport

} // namespace norvane
