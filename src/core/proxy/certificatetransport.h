#pragma once

#include <QByteArray>
#include <QList>
#include <chrono>
#include <utility>

namespace norvane {

// What the certificate API's exchanges need beyond the store's JSON requests: the time issuing may take and
// the multipart body of a file upload.
namespace CertificateTransport {

// Issuing runs certbot on the server, which may stay silent for minutes.
inline constexpr std::chrono::milliseconds issueTimeout{ 600000 };

// A multipart/form-data body of file parts, as the server's upload handler reads them; returns the body and
// sets contentType. Parts with an empty value are left out.
QByteArray multipart(const QList<std::pair<QByteArray, QByteArray>>& files, QByteArray& contentType);

} // namespace CertificateTransport

} // namespace norvane
