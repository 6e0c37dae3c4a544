#pragma once

#include "proxy/certificaterequests.h"
#include "proxy/proxycertificate.h"
#include "widgets/busysheet.h"
#include "widgets/sheetlayout.h"
#include "widgets/workspaceguard.h"

#include <QCoroTask>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace norvane {

class ErrorLabel;
class ProxyStore;

// The sheet that asks the server for a Let's Encrypt certificate: the names, the e-mail address where the server
// wants one, the agreement, and an HTTP challenge (with the server's reachability test) or a DNS challenge with a
// provider and its credentials. Issuing may take minutes; the sheet shows that it runs and the server's text when
// it fails. The credentials are handed to the store and cleared from the sheet.
class LetsEncryptSheet : public BusySheet
{
    Q_OBJECT

public:
    // domains: the names to start with (the host editor passes its host's).
    LetsEncryptSheet(ProxyStore* store, const QStringList& domains, QWidget* parent = nullptr);
    ~LetsEncryptSheet() override;

    bool valid() const;
    bool isWorking() const { return m_working; }
    QString error() const;

Q_SIGNALS:
    // The server issued it; the sheet then closes.
    void certificateIssued(const ProxyCertificate& certificate);

protected:
    bool holdsOpen() const override { return m_working; }

private:
    QCoro::Task<> loadProviders();
    QCoro::Task<> testReachability();
    QCoro::Task<> request();
    void setWorking(bool working, const QString& status = QString());
    void updateEnablement();
    void providerChosen();
    QStringList domains() const;

    QPointer<ProxyStore> m_store;
    WorkspaceGuard m_workspace;
    bool m_working = false;
    QList<DnsProvider> m_providers;

    QLineEdit* m_domains = nullptr;
    QWidget* m_emailRow = nullptr;
    QLineEdit* m_email = nullptr;
    QCheckBox* m_agree = nullptr;
    QCheckBox* m_dnsChallenge = nullptr;
    QWidget* m_dnsSection = nullptr;
    QComboBox* m_provider = nullptr;
    QLineEdit* m_providerName = nullptr;
    QPlainTextEdit* m_credentials = nullptr;
    QSpinBox* m_propagation = nullptr;
    QWidget* m_httpSection = nullptr;
    QPushButton* m_test = nullptr;
    QLabel* m_reachability = nullptr;
    ErrorLabel* m_error = nullptr;
    // Holds the error, which may be pages of certbot's output.
    QWidget* m_errorScroll = nullptr;
    SheetFooter m_footer;
};

} // namespace norvane
