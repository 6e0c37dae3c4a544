#pragma once

#include "unifi/dnsrecord.h"
#include "widgets/busysheet.h"
#include "widgets/workspaceguard.h"

#include <QCoroTask>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace norvane {

class BusyIndicator;
class ErrorLabel;
class FieldProblem;
class FormSection;
class GroupedForm;
class UniFiStore;

// The sheet that creates a DNS record for the selected site or edits an existing one. The form keeps the
// user's text as typed; the candidate record is built from it on demand and must pass the record checks
// before it can be saved. It stays open while the store is busy.
class DNSRecordEditor : public BusySheet
{
    Q_OBJECT

public:
    DNSRecordEditor(UniFiStore* store, DNSRecord record, bool isNew, QWidget* parent = nullptr);
    ~DNSRecordEditor() override;

    bool isNew() const { return m_isNew; }
    DNSRecordKind kind() const { return m_kind; }
    // The candidate record built from the form.
    DNSRecord draft() const;
    // The candidate passes the record checks; for an existing record, what the user left alone is checked as
    // the gateway sent it and goes back unchanged.
    bool isValid() const;
    // "_tcp", "_udp" and, when the record uses another protocol, that one.
    QStringList protocolOptions() const;
    std::optional<QString> error() const { return m_errorText; }

    // The fields whose value the record checks can refuse.
    enum class Field
    {
        service,
        domain,
        value,
        priority,
        weight,
        port,
        ttl,
    };
    // Why the record checks refuse this field's value as typed, in their own words; empty when they do not.
    // The other fields are judged apart: a problem of theirs is theirs.
    QString problemWith(Field field) const;
    // The reason shown under a field now, if any.
    QString shownProblem(Field field) const;

    // Trimmed, lower case, one trailing dot removed; an internationalized name in its ASCII (punycode) form.
    static QString normalizedDomain(const QString& text);
    static QString normalizedServiceLabel(const QString& text);
    // The whole text as a decimal integer (optional sign), nothing else allowed; none otherwise.
    static std::optional<qint64> parseInteger(const QString& text);

protected:
    bool holdsOpen() const override;

private:
    void buildForm();
    void kindChosen(int index);
    void protocolChosen(int index);
    void rebuildProtocolOptions();
    void updatePresentation();
    void updateControls();
    void setError(std::optional<QString> error);
    void addProblem(Field field, QWidget* control);
    QString targetText() const;
    // The first problem of the candidate, if any.
    std::optional<QString> problem() const;
    // The form's texts as it opened, to tell what the user changed.
    struct FieldTexts
    {
        QString domain;
        QString target;
        QString ttl;
        QString priority;
        QString weight;
        QString port;
        QString service;
        QString protocol;
    };
    FieldTexts fieldTexts() const;
    void startSave();
    QCoro::Task<> save();

    UniFiStore* m_store = nullptr;
    WorkspaceGuard m_workspace;
    bool m_isNew = false;
    DNSRecord m_record;
    // The record as it was given, and the form's texts for it.
    DNSRecord m_original;
    FieldTexts m_initialTexts;
    DNSRecordKind m_kind = DNSRecordKind::a;
    QString m_srvProtocol;
    std::optional<QString> m_errorText;

    GroupedForm* m_form = nullptr;
    FormSection* m_section = nullptr;
    QComboBox* m_typePicker = nullptr;
    QLineEdit* m_serviceField = nullptr;
    QComboBox* m_protocolPicker = nullptr;
    QLineEdit* m_domainField = nullptr;
    QLineEdit* m_valueField = nullptr;
    QPlainTextEdit* m_textField = nullptr;
    QLineEdit* m_priorityField = nullptr;
    QLineEdit* m_weightField = nullptr;
    QLineEdit* m_portField = nullptr;
    QLineEdit* m_ttlField = nullptr;
    QCheckBox* m_enabledToggle = nullptr;
    // Per field, its reason under it.
    QList<std::pair<Field, FieldProblem*>> m_problems;
    QLabel* m_help = nullptr;
    QWidget* m_errorRow = nullptr;
    ErrorLabel* m_error = nullptr;
    BusyIndicator* m_busyIndicator = nullptr;
    QLabel* m_demoNote = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_saveButton = nullptr;
};

} // namespace norvane
