/*
 * Checks the files of a custom certificate before they are uploaded, and puts the server's
 * reachability verdicts into words. check() has Qt parse each file and throws at the first that
 * fails, the certificates before the key.
 */
#include "proxy/certificaterequests.h"

#include "common/serviceerror.h"

#include <QCoreApplication>
#include <QSslCertificate>
#include <QSslKey>
#include <algorithm>

namespace norvane {

namespace {

bool isPemCertificate(const QByteArray& bytes)
{
    // A file may hold a chain: several certificates pass as long as none is null. Bytes without a
    // PEM certificate give an empty list and fail.
    const QList<QSslCertificate> certificates = QSslCertificate::fromData(bytes, QSsl::Pem);
    return !certificates.isEmpty()
        && std::none_of(certificates.cbegin(), certificates.cend(),
                        [](const QSslCertificate& certificate) { return certificate.isNull(); });
}

// The PEM header does not always say the algorithm ("BEGIN PRIVATE KEY"): each one Qt reads is tried.
bool isPemPrivateKey(const QByteArray& bytes)
{
    for (const QSsl::KeyAlgorithm algorithm : { QSsl::Rsa, QSsl::Ec, QSsl::Dsa, QSsl::Dh })
        if (!QSslKey(bytes, algorithm, QSsl::Pem, QSsl::PrivateKey).isNull())
            return true;
    return false;
}

} // namespace

void CustomCertificateUpload::check() const
{
    // An empty certificate is refused, while an empty intermediate one is skipped, since it is
    // optional.
    if (!isPemCertificate(certificate)
        || (!intermediateCertificate.isEmpty() && !isPemCertificate(intermediateCertificate)))
        throw ServiceError(
            QCoreApplication::translate("norvane::CustomCertificateUpload", "This file is not a PEM certificate."));
    if (!isPemPrivateKey(certificateKey))
        throw ServiceError(
            QCoreApplication::translate("norvane::CustomCertificateUpload", "This file is not a PEM private key."));
}

// Exact verdicts are tried first, then the "other:" prefix; whatever is left is shown as it came,
// so "502" reads "Not reachable (502)".
QString ReachabilityResult::text() const
{
    if (verdict == QLatin1StringView("ok"))
        return QCoreApplication::translate("norvane::ReachabilityResult", "Reachable");
    if (verdict == QLatin1StringView("no-host"))
        return QCoreApplication::translate("norvane::ReachabilityResult", "No server answers for this name");
    if (verdict == QLatin1StringView("failed"))
        return QCoreApplication::translate("norvane::ReachabilityResult", "Could not be reached");
    if (verdict == QLatin1StringView("404"))
        return QCoreApplication::translate("norvane::ReachabilityResult",
                                           "Reached a server, but not this proxy manager (HTTP 404)");
    // The prefix is six characters long, so "other:timed out" reads "Not reachable: timed out".
    if (verdict.startsWith(QLatin1StringView("other:")))
        //: %1 is the server's own explanation.
        return QCoreApplication::translate("norvane::ReachabilityResult", "Not reachable: %1").arg(verdict.mid(6));
    //: %1 is what the server answered, such as an HTTP status.
    return QCoreApplication::translate("norvane::ReachabilityResult", "Not reachable (%1)").arg(verdict);
}

} // namespace norvane
