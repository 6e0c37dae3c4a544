/*
 * Builds the multipart body for uploading PEM files under a boundary made of four random 32-bit
 * numbers in hex, and returns the content type naming that same boundary, which must be sent with
 * the body.
 */
#include "proxy/certificatetransport.h"

#include <QRandomGenerator>

namespace norvane::CertificateTransport {

QByteArray multipart(const QList<std::pair<QByteArray, QByteArray>>& files, QByteArray& contentType)
{
    QByteArray boundary = "norvane-";
    for (int i = 0; i < 4; ++i)
        boundary += QByteArray::number(QRandomGenerator::global()->generate(), 16);
    contentType = "multipart/form-data; boundary=" + boundary;
    QByteArray body;
    for (const auto& [name, content] : files) {
        if (content.isEmpty())
            continue;
        body += "--" + boundary + "\r\n";
        body += "Content-Disposition: form-data; name=\"" + name + "\"; filename=\"" + name + ".pem\"\r\n";
        body += "Content-Type: application/x-pem-file\r\n\r\n";
        body += content;
        body += "\r\n";
    }
    // The closing delimiter is written even when no part was.
    body += "--" + boundary + "--\r\n";
    return body;
}

} // namespace norvane::CertificateTransport
