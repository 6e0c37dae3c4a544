#pragma once

#include "proxy/proxyhost.h"
#include "widgets/busysheet.h"

#include <QCoroTask>
#include <QPointer>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace norvane {

class BusyIndicator;
class DomainStore;
class NewHostDNSOption;
class ErrorLabel;
class FieldProblem;
class GroupedForm;
class ProxyStore;

// The sheet that creates or edits a proxy host: it edits a private copy, checks it and hands it to the
// store, closing on success and showing the failure inside itself otherwise.
class HostEditor : public BusySheet
{
    Q_OBJECT

public:
    HostEditor(ProxyStore* store, ProxyHost host, bool isNew, QWidget* parent = nullptr);
    ~HostEditor() override;

    bool isNew() const { return m_isNew; }
    // The copy being edited, with the toggles and pickers applied.
    const ProxyHost& host() const { return m_host; }
    // The host as the editor showed it when it opened; a save sends only what differs from it.
    const ProxyHost& original() const { return m_original; }
    bool valid() const;
    bool isSaving() const { return m_saving; }
    QString error() const { return m_error; }

    // A new host's sheet offers "Create DNS records on <site>" (NewHostDNSOption). The records are made after the
    // host was created; a failure is shown in the sheet, which then only closes.
    void offerDNSRecords(DomainStore* domains);
    // The host was created but a record was not: the sheet shows why and only closes.
    bool isCreatedWithProblems() const { return m_createdWithProblems; }

    // The form's rules, usable without a sheet.
    // The domain names of the text: split at ",", empty pieces dropped, each trimmed.
    static QStringList domainPieces(const QString& domains);
    // A decimal integer with an optional sign, digits only, within the signed 64-bit range; none otherwise.
    static std::optional<qint64> parsePort(const QString& port);
    static bool isValid(const QString& domains, const QString& forwardHost, const QString& port);
    // Why the form refuses a field's text; empty when it does not. isValid() is true when none refuses.
    static QString domainsProblem(const QString& domains);
    static QString forwardHostProblem(const QString& forwardHost);
    static QString portProblem(const QString& port);

protected:
    bool holdsOpen() const override { return m_saving; }

private:
    QCoro::Task<> save();
    void setSaving(bool saving);
    void setError(const QString& error);
    void updateEnablement();
    void fillCertificates();
    void certificateChosen(qint64 id);

    QPointer<ProxyStore> m_store;
    bool m_isNew = false;
    ProxyHost m_host;
    ProxyHost m_original;
    // Forced TLS and HTTP/2 as they were before "None" turned them off, for when a certificate is chosen again.
    std::optional<std::pair<bool, bool>> m_tlsBeforeNone;
    bool m_saving = false;
    QString m_error;

    GroupedForm* m_form = nullptr;
    QLineEdit* m_domains = nullptr;
    QComboBox* m_scheme = nullptr;
    QLineEdit* m_forwardHost = nullptr;
    QLineEdit* m_port = nullptr;
    QList<FieldProblem*> m_problems;
    QComboBox* m_certificate = nullptr;
    QCheckBox* m_sslForced = nullptr;
    QCheckBox* m_blockExploits = nullptr;
    QCheckBox* m_http2 = nullptr;
    QCheckBox* m_websockets = nullptr;
    QWidget* m_errorRow = nullptr;
    ErrorLabel* m_errorLabel = nullptr;
    BusyIndicator* m_busy = nullptr;
    QLabel* m_demoNote = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
    NewHostDNSOption* m_dnsOption = nullptr;
    bool m_createdWithProblems = false;
};

} // namespace norvane
