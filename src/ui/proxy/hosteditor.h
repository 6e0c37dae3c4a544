#pragma once

#include "proxy/proxyhost.h"
#include "widgets/busysheet.h"
#include "widgets/workspaceguard.h"

#include <QCoroTask>
#include <QPointer>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QListWidget;
class QPlainTextEdit;
class QTabWidget;
class QTableWidget;
class QTableWidgetItem;

namespace norvane {

class BusyIndicator;
class DomainStore;
class NewHostDNSOption;
class ErrorLabel;
class FieldProblem;
class FormSection;
class GroupedForm;
class LetsEncryptSheet;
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
    // The host was created but a record was not, or its creation was not confirmed: the sheet shows why and
    // only closes.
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

    // The server's pattern for a domain name, and what a custom location needs.
    static bool isServerDomain(const QString& name);
    // Which of the names the server's pattern refuses, as a sentence; empty when it takes them all.
    static QString serverDomainsProblem(const QString& domains);
    static bool isValidLocation(const ProxyLocation& location);

    // The certificate request sheet the picker's last choice opened, while it is open.
    LetsEncryptSheet* requestSheet() const;

protected:
    bool holdsOpen() const override { return m_saving; }

private:
    QCoro::Task<> save();
    void setSaving(bool saving);
    void setError(const QString& error);
    void updateEnablement();
    void fillCertificates();
    void certificateChosen(qint64 id);
    void requestCertificate();
    // The tabs after Details and the fields added to it.
    void buildNewerFields();
    void fillDomainList();
    void fillAccessLists();
    void fillLocations();
    void locationEdited(QTableWidgetItem* item);
    bool offersTrustForwardedProto() const;
    // The normalisation a save applies, done to the copy the editor opens too: without a certificate nothing
    // of TLS is on, and HSTS subdomains only with HSTS.
    static void settleTLS(ProxyHost& host);

    enum LocationColumn
    {
        LocationPathColumn,
        LocationSchemeColumn,
        LocationHostColumn,
        LocationPortColumn,
        LocationForwardPathColumn,
        LocationColumnCount,
    };

    QPointer<ProxyStore> m_store;
    WorkspaceGuard m_workspace;
    bool m_isNew = false;
    ProxyHost m_host;
    ProxyHost m_original;
    // Forced TLS, HTTP/2 and HSTS as they were before "None" turned them off, for when a certificate is chosen
    // again.
    struct TLSSwitches
    {
        bool sslForced, http2Support, hstsEnabled, hstsSubdomains;
    };
    std::optional<TLSSwitches> m_tlsBeforeNone;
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
    QPointer<LetsEncryptSheet> m_requestSheet;
    NewHostDNSOption* m_dnsOption = nullptr;
    bool m_createdWithProblems = false;

    QTabWidget* m_tabs = nullptr;
    QListWidget* m_domainList = nullptr;
    QLineEdit* m_newDomain = nullptr;
    QCheckBox* m_caching = nullptr;
    QComboBox* m_accessList = nullptr;
    QTableWidget* m_locations = nullptr;
    QPlainTextEdit* m_locationConfig = nullptr;
    QCheckBox* m_hsts = nullptr;
    QCheckBox* m_hstsSubdomains = nullptr;
    FormSection* m_trustSection = nullptr;
    QCheckBox* m_trust = nullptr;
    QPlainTextEdit* m_advancedConfig = nullptr;
};

} // namespace norvane
