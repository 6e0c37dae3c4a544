/*
 * Runs the sheet that turns a DNS record into an editable form and back into a record for the
 * store to save. The widgets hold raw text; draft() normalizes it into a candidate record on each
 * call, and payload() on that candidate does the checking. Edits and store signals meet in
 * updateControls(), which refreshes the per-field reasons, the Save button and the error row. For
 * an existing record, texts equal to the snapshot taken right after buildForm() map back to the
 * original values. Saving runs as a detached coroutine that closes the sheet on success and shows
 * the failure otherwise.
 */
#include "dns/dnsrecordeditor.h"

#include "common/detachedtask.h"
#include "common/domainname.h"
#include "common/serviceerror.h"
#include "unifi/unifistore.h"
#include "widgets/busyindicator.h"
#include "widgets/displaytext.h"
#include "widgets/errorlabel.h"
#include "widgets/fieldproblem.h"
#include "widgets/groupedform.h"
#include "widgets/uistyle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvane {

namespace {

// One width for the text inputs and the pickers, so their edges line up down the form.
constexpr int fieldWidth = 240;

// What changes in the value row and the help text when the kind changes. For TXT the value row is
// hidden, so its label goes unseen there: the separate text row has a fixed label and takes only
// the placeholder from here, once, in buildForm().
struct KindPresentation
{
    QString valueLabel;
    QString valuePlaceholder;
    QString help;
};

// Under the editor's own context (its tr() context), so one translation of the editor holds them all.
KindPresentation presentation(DNSRecordKind kind)
{
    // There is no default case, so a compiler can warn when a new kind is added without its texts.
    switch (kind) {
    case DNSRecordKind::a:
        return { QCoreApplication::translate("norvane::DNSRecordEditor", "IPv4 Address"),
                 QCoreApplication::translate("norvane::DNSRecordEditor", "192.168.1.20"),
                 QCoreApplication::translate("norvane::DNSRecordEditor",
                                             "TTL must be between 0 and 86400 seconds. For a proxied "
                                             "service, use the IP address of your reverse proxy.") };
    case DNSRecordKind::aaaa:
        return { QCoreApplication::translate("norvane::DNSRecordEditor", "IPv6 Address"),
                 QCoreApplication::translate("norvane::DNSRecordEditor", "fd00::20"),
                 QCoreApplication::translate("norvane::DNSRecordEditor",
                                             "TTL must be between 0 and 86400 seconds. For a proxied "
                                             "service, use the IPv6 address of your reverse proxy.") };
    case DNSRecordKind::cname:
        return { QCoreApplication::translate("norvane::DNSRecordEditor", "Target Domain"),
                 QCoreApplication::translate("norvane::DNSRecordEditor", "server.example.com"),
                 QCoreApplication::translate("norvane::DNSRecordEditor",
                                             "The domain resolves to the same address as the target "
                                             "domain. TTL must be between 0 and 86400 seconds.") };
    case DNSRecordKind::mx:
        return { QCoreApplication::translate("norvane::DNSRecordEditor", "Mail Server"),
                 QCoreApplication::translate("norvane::DNSRecordEditor", "mail.example.com"),
                 QCoreApplication::translate("norvane::DNSRecordEditor",
                                             "Mail servers with lower priority values are preferred. "
                                             "Priority must be between 0 and 65535.") };
    case DNSRecordKind::txt:
        return { QCoreApplication::translate("norvane::DNSRecordEditor", "Text"),
                 QCoreApplication::translate("norvane::DNSRecordEditor", "v=spf1 -all"),
                 QCoreApplication::translate("norvane::DNSRecordEditor",
                                             "TXT records hold free-form text, commonly used for domain "
                                             "verification and SPF.") };
    case DNSRecordKind::srv:
        return { QCoreApplication::translate("norvane::DNSRecordEditor", "Target Server"),
                 QCoreApplication::translate("norvane::DNSRecordEditor", "server.example.com"),
                 QCoreApplication::translate("norvane::DNSRecordEditor",
                                             "The record is published as _service._protocol.domain. Lower "
                                             "priority values are preferred; weight balances servers with "
                                             "the same priority.") };
    case DNSRecordKind::forwardDomain:
        return { QCoreApplication::translate("norvane::DNSRecordEditor", "DNS Server"),
                 QCoreApplication::translate("norvane::DNSRecordEditor", "192.168.1.53"),
                 QCoreApplication::translate("norvane::DNSRecordEditor",
                                             "Queries for this domain and its subdomains are forwarded to "
                                             "the DNS server instead of the gateway's upstream resolvers.") };
    }
    // Reached only for a value outside the listed kinds; the form then shows an empty label,
    // placeholder and help text.
    return {};
}

// The fallback fills the field when the record has no number. It is more than a hint: a record
// without a TTL opens with "14400", and draft() then sends 14400 unless the user clears the field,
// as there is no original value to put back.
QString numberText(const std::optional<qint64>& value, const QString& fallback)
{
    return value ? QString::number(*value) : fallback;
}

// QChar::isDigit() would also accept digits of other scripts, such as Arabic-Indic ones; only 0 to
// 9 count here.
bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

// The initializers follow the member order in the class: m_original and m_kind read m_record, so
// m_record must stay declared before them. A record whose kind is not recognized opens as an A
// record, and one without a protocol starts at "_tcp".
DNSRecordEditor::DNSRecordEditor(UniFiStore* store, DNSRecord record, bool isNew, QWidget* parent)
    : BusySheet(parent)
    , m_store(store)
    , m_workspace(store)
    , m_isNew(isNew)
    , m_record(std::move(record))
    , m_original(m_record)
    , m_kind(m_record.kind().value_or(DNSRecordKind::a))
    , m_srvProtocol(m_record.protocol.value_or(QStringLiteral("_tcp")))
{
    setObjectName(QStringLiteral("dnsRecordEditor"));
    setWindowTitle(isNew ? tr("New DNS Record") : tr("Edit DNS Record"));
    buildForm();
    // Must come after buildForm() and before the user can type: draft() compares against this
    // snapshot to find the fields left alone.
    m_initialTexts = fieldTexts();

    // updateControls() reads all three of these states, so a change in any of them has to run it
    // again.
    connect(m_store, &UniFiStore::isBusyChanged, this, &DNSRecordEditor::updateControls);
    connect(m_store, &UniFiStore::isDemoChanged, this, &DNSRecordEditor::updateControls);
    connect(m_store, &UniFiStore::connectingChanged, this, &DNSRecordEditor::updateControls);
    // Hides the rows the starting kind does not use and ends in updateControls(), so the sheet is
    // consistent before it is first shown.
    updatePresentation();
}

// This body runs before the base class deletes the child widgets, so the problem objects are gone
// by the time the fields start to disappear.
DNSRecordEditor::~DNSRecordEditor()
{
    // The fields go one by one; a field losing the focus on its way must not ask about the others.
    for (const auto& entry : std::as_const(m_problems))
        delete entry.second;
}

// Builds the widgets once for all kinds; updatePresentation() later shows or hides rows. Initial
// values are set before the signals are connected, because updateControls() reads nearly every
// widget and would meet null pointers while the form is half built.
void DNSRecordEditor::buildForm()
{
    auto lineEdit = [this](const char* name, const QString& text, const QString& placeholder) {
        // The text goes in through the constructor, ahead of the connect below, so filling the
        // field does not call updateControls().
        auto* field = new QLineEdit(text);
        field->setObjectName(QLatin1StringView(name));
        field->setPlaceholderText(placeholder);
        field->setFixedWidth(fieldWidth);
        connect(field, &QLineEdit::textChanged, this, &DNSRecordEditor::updateControls);
        return field;
    };

    // Title row.
    auto* title = new QLabel(windowTitle(), this);
    title->setObjectName(QStringLiteral("dnsEditorTitle"));
    title->setFont(ui::headlineFont(font()));
    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(20, 20, 20, 20);
    titleRow->addWidget(title);
    titleRow->addStretch(1);

    // The grouped form: the record's fields, then the kind's help text.
    m_form = new GroupedForm(this);
    m_form->setObjectName(QStringLiteral("dnsEditorForm"));
    m_form->setContentMargins(20, 0, 20, 12);
    // The blank title is only there until updatePresentation() writes the one for the kind.
    m_section = m_form->addSection(QStringLiteral(" "));
    m_section->header()->setObjectName(QStringLiteral("dnsEditorSectionHeader"));

    // For display only. The name stays empty when no site in the store matches the selected ID.
    QString siteName;
    for (const UniFiSite& site : m_store->sites()) {
        if (site.id == m_store->selectedSiteID()) {
            siteName = displayName(site.name);
            break;
        }
    }
    QLabel* site = m_section->addValueRow(tr("Site"), QStringLiteral("dnsEditorSite"));
    site->setText(siteName);
    site->setAccessibleName(tr("Site"));
    site->setAccessibleDescription(siteName);

    m_typePicker = new QComboBox;
    m_typePicker->setObjectName(QStringLiteral("dnsEditorType"));
    m_typePicker->setFixedWidth(fieldWidth);
    m_typePicker->setAccessibleName(tr("Type"));
    m_typePicker->setAccessibleDescription(tr("The kind of DNS record; an existing record keeps its kind"));
    for (DNSRecordKind kind : DNSRecordKinds::allCases())
        m_typePicker->addItem(DNSRecordKinds::title(kind), DNSRecordKinds::rawValue(kind));
    // The enum value serves as the row index, so the enumerators must keep the order of
    // allCases(), which filled the picker. Set before the connect below, so that opening the sheet
    // does not count as choosing a kind and clear the value.
    m_typePicker->setCurrentIndex(int(m_kind));
    // The kind of an existing record cannot change.
    m_typePicker->setEnabled(m_isNew);
    connect(m_typePicker, &QComboBox::currentIndexChanged, this, &DNSRecordEditor::kindChosen);
    m_section->addControlRow(tr("Type"), m_typePicker);

    m_serviceField = lineEdit("dnsEditorService", m_record.service.value_or(QString()), tr("_ldap"));
    m_serviceField->setAccessibleName(tr("Service"));
    m_section->addControlRow(tr("Service"), m_serviceField);
    m_protocolPicker = new QComboBox;
    m_protocolPicker->setObjectName(QStringLiteral("dnsEditorProtocol"));
    m_protocolPicker->setFixedWidth(fieldWidth);
    m_protocolPicker->setAccessibleName(tr("Protocol"));
    // activated fires only on a choice by the user, unlike currentIndexChanged, so refilling the
    // list in code does not come back as a choice.
    connect(m_protocolPicker, &QComboBox::activated, this, &DNSRecordEditor::protocolChosen);
    rebuildProtocolOptions();
    m_section->addControlRow(tr("Protocol"), m_protocolPicker);

    m_domainField = lineEdit("dnsEditorDomain", m_record.domain.value_or(QString()), QString());
    m_domainField->setAccessibleName(tr("Domain"));
    m_section->addControlRow(tr("Domain"), m_domainField);

    const QString target = m_record.target().value_or(QString());
    // The target goes into just one of the two value editors: the multi-line one for TXT, this one
    // for the other kinds. targetText() makes the same choice by kind when reading it back.
    m_valueField = lineEdit("dnsEditorValue", m_kind == DNSRecordKind::txt ? QString() : target, QString());
    m_section->addControlRow(tr("Value"), m_valueField);
    m_textField = new QPlainTextEdit;
    m_textField->setObjectName(QStringLiteral("dnsEditorText"));
    m_textField->setFixedWidth(fieldWidth);
    // Tab moves to the next field instead of putting a tab character into the record's text.
    m_textField->setTabChangesFocus(true);
    m_textField->setAccessibleName(tr("Text"));
    m_textField->setPlaceholderText(presentation(DNSRecordKind::txt).valuePlaceholder);
    m_textField->setPlainText(m_kind == DNSRecordKind::txt ? target : QString());
    auto fitTextHeight = [this] {
        // Grows with its lines from one to four, then scrolls.
        const int needed = int(m_textField->document()->size().height());
        const int lines = std::clamp(needed, 1, 4);
        const QMargins margins = m_textField->contentsMargins();
        m_textField->setVerticalScrollBarPolicy(needed > 4 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        // The line heights alone would cut off the text: the widget's margins, the frame on both
        // sides and the document margin at top and bottom take their own space.
        m_textField->setFixedHeight(lines * m_textField->fontMetrics().lineSpacing() + margins.top() + margins.bottom()
                                    + 2 * m_textField->frameWidth()
                                    + 2 * int(m_textField->document()->documentMargin()));
    };
    connect(m_textField, &QPlainTextEdit::textChanged, this, fitTextHeight);
    connect(m_textField, &QPlainTextEdit::textChanged, this, &DNSRecordEditor::updateControls);
    // The text was set before the connects, so the first height has to be worked out by hand.
    fitTextHeight();
    m_section->addControlRow(tr("Text"), m_textField);

    m_priorityField = lineEdit("dnsEditorPriority", numberText(m_record.priority, QStringLiteral("10")), QString());
    m_priorityField->setAccessibleName(tr("Priority"));
    m_section->addControlRow(tr("Priority"), m_priorityField);
    m_weightField = lineEdit("dnsEditorWeight", numberText(m_record.weight, QStringLiteral("0")), QString());
    m_weightField->setAccessibleName(tr("Weight"));
    m_section->addControlRow(tr("Weight"), m_weightField);
    m_portField = lineEdit("dnsEditorPort", numberText(m_record.port, QString()), tr("389"));
    m_portField->setAccessibleName(tr("Port"));
    m_section->addControlRow(tr("Port"), m_portField);
    m_ttlField = lineEdit("dnsEditorTTL", numberText(m_record.ttlSeconds, QStringLiteral("14400")), QString());
    m_ttlField->setAccessibleName(tr("TTL (seconds)"));
    m_section->addControlRow(tr("TTL (seconds)"), m_ttlField);

    m_enabledToggle = new QCheckBox;
    m_enabledToggle->setObjectName(QStringLiteral("dnsEditorEnabled"));
    m_enabledToggle->setAccessibleName(tr("Enabled"));
    m_enabledToggle->setAccessibleDescription(tr("The gateway answers with this record only while it is enabled"));
    m_enabledToggle->setChecked(m_record.enabled);
    connect(m_enabledToggle, &QCheckBox::toggled, this, [this](bool on) {
        // The toggle writes straight into m_record, where draft() picks it up. m_original keeps
        // the state the record came with.
        m_record.enabled = on;
        updateControls();
    });
    m_section->addControlRow(tr("Enabled"), m_enabledToggle);

    // Needs the fields to be in their rows already, as the reason label is attached to a control's
    // row. The value has two entries, one for each of its editors.
    addProblem(Field::service, m_serviceField);
    addProblem(Field::domain, m_domainField);
    addProblem(Field::value, m_valueField);
    addProblem(Field::value, m_textField);
    addProblem(Field::priority, m_priorityField);
    addProblem(Field::weight, m_weightField);
    addProblem(Field::port, m_portField);
    addProblem(Field::ttl, m_ttlField);

    FormSection* helpSection = m_form->addSection();
    m_help = new QLabel;
    m_help->setObjectName(QStringLiteral("dnsEditorHelp"));
    m_help->setWordWrap(true);
    m_help->setFont(ui::calloutFont(font()));
    ui::makeSecondary(m_help);
    helpSection->addWideRow(m_help);

    // The failure of the last save, in red.
    m_error = new ErrorLabel;
    m_error->setObjectName(QStringLiteral("dnsEditorErrorLabel"));
    m_error->label()->setObjectName(QStringLiteral("dnsEditorError"));
    // Read out as a failure, not only drawn in red beside the warning symbol.
    m_error->label()->setAccessibleDescription(tr("Error"));
    m_errorRow = new QWidget(this);
    auto* errorLayout = new QHBoxLayout(m_errorRow);
    errorLayout->setContentsMargins(20, 0, 20, 12);
    errorLayout->addWidget(m_error);
    m_errorRow->hide();

    m_busyIndicator = new BusyIndicator(this);
    m_busyIndicator->setObjectName(QStringLiteral("dnsEditorBusyIndicator"));
    m_busyIndicator->setAccessibleName(tr("Saving"));
    m_demoNote = new QLabel(tr("Demo gateway"), this);
    m_demoNote->setObjectName(QStringLiteral("dnsEditorDemoNote"));
    m_demoNote->setFont(ui::calloutFont(font()));
    ui::makeSecondary(m_demoNote);
    m_cancelButton = new QPushButton(tr("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("dnsEditorCancel"));
    // Keeps Cancel from acting as the default button while it has the focus, so Enter stays with
    // Save.
    m_cancelButton->setAutoDefault(false);
    m_cancelButton->setAccessibleDescription(tr("Close without saving"));
    connect(m_cancelButton, &QPushButton::clicked, this, &DNSRecordEditor::reject);
    m_saveButton = new QPushButton(m_isNew ? tr("Add") : tr("Save"), this);
    m_saveButton->setObjectName(QStringLiteral("dnsEditorSave"));
    m_saveButton->setDefault(true);
    m_saveButton->setAccessibleDescription(m_isNew ? tr("Add the DNS record to the selected site")
                                                   : tr("Save the changes to the DNS record"));
    connect(m_saveButton, &QPushButton::clicked, this, &DNSRecordEditor::startSave);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(20, 20, 20, 20);
    buttons->setSpacing(10);
    buttons->addWidget(m_busyIndicator);
    buttons->addWidget(m_demoNote);
    buttons->addStretch(1);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_saveButton);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(titleRow);
    layout->addWidget(m_form, 1);
    layout->addWidget(m_errorRow);
    layout->addWidget(ui::makeDivider(this));
    layout->addLayout(buttons);

    // Tab walks the form top to bottom, then the buttons; hidden rows and the fixed type of an existing
    // record drop out by themselves. The scroll area is no stop of its own: it follows the focus.
    m_form->setFocusPolicy(Qt::NoFocus);
    QWidget* const order[] = { m_typePicker,    m_serviceField,  m_protocolPicker, m_domainField, m_valueField,
                               m_textField,     m_priorityField, m_weightField,    m_portField,   m_ttlField,
                               m_enabledToggle, m_cancelButton,  m_saveButton };
    // Each call places one widget after the one before it, so the pairs must be chained from first
    // to last. Qt wants both widgets in the same window, which is why this runs after the layouts
    // are filled.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void DNSRecordEditor::kindChosen(int index)
{
    const auto& kinds = DNSRecordKinds::allCases();
    // Ignores an index outside the list and a choice of the current kind, which would otherwise
    // wipe the value for nothing.
    if (index < 0 || size_t(index) >= kinds.size() || kinds[size_t(index)] == m_kind)
        return;
    // Set before the fields are cleared: clearing emits textChanged, which runs updateControls()
    // and so draft(), and these must already see the new kind.
    m_kind = kinds[size_t(index)];
    // A value typed for one kind means nothing for another; the other fields keep their text.
    m_valueField->clear();
    m_textField->clear();
    // Needed even after the clears, since a field that was already empty emits nothing, and the
    // rows have yet to follow the new kind.
    updatePresentation();
}

void DNSRecordEditor::protocolChosen(int index)
{
    if (index < 0)
        return;
    // Stored before the rebuild, which empties the picker and selects again by this value. A
    // record that came with "_sctp" loses that entry once the user picks "_tcp", because only the
    // current protocol is added to the two standard ones.
    m_srvProtocol = m_protocolPicker->itemText(index);
    rebuildProtocolOptions();
    updateControls();
}

QStringList DNSRecordEditor::protocolOptions() const
{
    QStringList options{ QStringLiteral("_tcp"), QStringLiteral("_udp") };
    if (!options.contains(m_srvProtocol))
        options.append(m_srvProtocol);
    return options;
}

void DNSRecordEditor::rebuildProtocolOptions()
{
    // Clearing and refilling would otherwise send index changes for rows that exist only for a
    // moment.
    QSignalBlocker blocker(m_protocolPicker);
    m_protocolPicker->clear();
    m_protocolPicker->addItems(protocolOptions());
    m_protocolPicker->setCurrentIndex(m_protocolPicker->findText(m_srvProtocol));
}

void DNSRecordEditor::updatePresentation()
{
    const KindPresentation shown = presentation(m_kind);
    const bool isSRV = m_kind == DNSRecordKind::srv;
    const bool isTXT = m_kind == DNSRecordKind::txt;

    m_section->header()->setText(m_kind == DNSRecordKind::forwardDomain
                                     ? tr("Forward Domain")
                                     : tr("%1 Record").arg(DNSRecordKinds::title(m_kind)));
    // The row's label is found by its object name, so this relies on the form section naming it
    // "rowLabel" and on the field already being in a row.
    FormSection::rowOf(m_valueField)->findChild<QLabel*>(QStringLiteral("rowLabel"))->setText(shown.valueLabel);
    m_valueField->setAccessibleName(shown.valueLabel);
    m_valueField->setPlaceholderText(shown.valuePlaceholder);
    m_domainField->setPlaceholderText(isSRV ? tr("example.com") : tr("app.example.com"));
    m_help->setText(shown.help);

    // Exactly one of the value and text rows is visible for a kind. Hidden fields keep their text,
    // so a port typed for SRV is still there after switching to another kind and back.
    const std::pair<QWidget*, bool> rows[] = {
        { m_serviceField, isSRV },
        { m_protocolPicker, isSRV },
        { m_valueField, !isTXT },
        { m_textField, isTXT },
        { m_priorityField, DNSRecordKinds::usesPriority(m_kind) },
        { m_weightField, isSRV },
        { m_portField, isSRV },
        { m_ttlField, DNSRecordKinds::usesTTL(m_kind) },
    };
    for (const auto& [field, shownForKind] : rows)
        FormSection::rowOf(field)->setVisible(shownForKind);

    // SRV alone shows the service, protocol, weight and port rows, hence 620 instead of 480 in
    // height.
    setFixedSize(500, isSRV ? 620 : 480);
    updateControls();
}

void DNSRecordEditor::addProblem(Field field, QWidget* control)
{
    QLabel* label = FormSection::addProblemLabel(control);
    // The callback works the reason out from the form each time it is asked, so no result has to
    // be kept up to date. It captures this, which is why the destructor deletes these objects
    // itself.
    m_problems.append({ field, new FieldProblem(control, label, [this, field] { return problemWith(field); }) });
}

namespace {

// A record of the kind that passes every check, to judge one field of the form on its own.
DNSRecord passingRecord(DNSRecordKind kind)
{
    // The sample domain and the sample target differ on purpose for a CNAME, which may not point
    // to its own domain.
    DNSRecord record;
    record.type = DNSRecordKinds::rawValue(kind);
    record.domain = QStringLiteral("example.com");
    switch (kind) {
    case DNSRecordKind::a:
        record.setTarget(QStringLiteral("192.0.2.1"));
        break;
    case DNSRecordKind::aaaa:
        record.setTarget(QStringLiteral("2001:db8::1"));
        break;
    case DNSRecordKind::txt:
        record.setTarget(QStringLiteral("text"));
        break;
    case DNSRecordKind::forwardDomain:
        record.setTarget(QStringLiteral("192.0.2.53"));
        break;
    case DNSRecordKind::cname:
    case DNSRecordKind::mx:
    case DNSRecordKind::srv:
        record.setTarget(QStringLiteral("target.example.net"));
        break;
    }
    // Filled in for all kinds alike, so problemWith() can swap in any one typed field without
    // asking whether the kind uses it.
    record.ttlSeconds = 3600;
    record.priority = 10;
    record.weight = 0;
    record.port = 389;
    record.service = QStringLiteral("_ldap");
    record.protocol = QStringLiteral("_tcp");
    return record;
}

// Building the payload is the check: it throws when the record is refused, and the built result is
// dropped. An empty string means the record passed.
QString payloadProblem(const DNSRecord& record)
{
    try {
        record.payload();
        return QString();
    } catch (const std::exception& error) {
        return failureText(error);
    }
}

} // namespace

QString DNSRecordEditor::problemWith(Field field) const
{
    // Puts the one typed value into an otherwise passing record, so a refusal can be blamed on
    // that field. With a bad port and a bad domain, each field reports only its own problem.
    const DNSRecord typed = draft();
    DNSRecord probe = passingRecord(m_kind);
    switch (field) {
    case Field::service:
        probe.service = typed.service;
        break;
    case Field::domain:
        probe.domain = typed.domain;
        break;
    case Field::value:
        probe.setTarget(typed.target());
        break;
    case Field::priority:
        probe.priority = typed.priority;
        break;
    case Field::weight:
        probe.weight = typed.weight;
        break;
    case Field::port:
        probe.port = typed.port;
        break;
    case Field::ttl:
        probe.ttlSeconds = typed.ttlSeconds;
        break;
    }
    const QString own = payloadProblem(probe);
    if (!own.isEmpty() || field != Field::value)
        return own;
    // What no single field causes (a CNAME pointing to its own domain) is told at the value.
    const QString whole = payloadProblem(typed);
    if (whole.isEmpty())
        return whole;
    // Gives the combined reason only when the other fields pass on their own; otherwise the
    // failure is already told at one of them. The recursion goes one level deep, because the list
    // leaves out Field::value and the rest return before this point.
    for (Field other : { Field::service, Field::domain, Field::priority, Field::weight, Field::port, Field::ttl }) {
        if (!problemWith(other).isEmpty())
            return QString();
    }
    return whole;
}

QString DNSRecordEditor::shownProblem(Field field) const
{
    // Field::value has two entries here, so an empty reason on the first must not end the search.
    for (const auto& [shownField, problem] : m_problems) {
        if (shownField == field && !problem->shownText().isEmpty())
            return problem->shownText();
    }
    return QString();
}

void DNSRecordEditor::updateControls()
{
    // A reason on show follows what the other fields now hold (a CNAME's target and its domain).
    for (const auto& entry : std::as_const(m_problems))
        entry.second->refresh();
    // A connect this sheet did not start leaves the form and Cancel to the user; only Save waits for it.
    const bool busy = m_store->isBusy() && !m_store->isConnecting();
    // A set but empty text also counts as a problem: it stands for a failure without a message of
    // its own, and it keeps Save disabled.
    const std::optional<QString> found = problem();
    const std::optional<QString> refused = m_workspace.refusal(m_store);
    m_form->setEnabled(!busy);
    m_busyIndicator->setVisible(busy);
    m_demoNote->setVisible(m_store->isDemo());
    m_cancelButton->setEnabled(!busy);
    m_saveButton->setEnabled(!m_store->isBusy() && !found && !refused);
    // Other problems leave only the button disabled; a text over the gateway's limit says so while it is, as
    // nothing else in the form would tell why.
    const QString tooLong = DNSRecord::textTooLongMessage();
    // Only this one message is taken back when its cause goes away, so the failure of the last
    // save stays on show while the user edits.
    if (found == tooLong)
        setError(tooLong);
    else if (m_errorText == tooLong)
        setError(std::nullopt);
    // Read after the step above, so the guard works on the text now on show. The row is touched
    // only when the guard's answer differs, and an empty answer hides it.
    const QString current = m_errorText.value_or(QString());
    if (const QString shown = m_workspace.errorText(current, refused); shown != current)
        setError(shown.isEmpty() ? std::nullopt : std::optional<QString>(shown));
}

void DNSRecordEditor::setError(std::optional<QString> error)
{
    m_errorText = std::move(error);
    m_error->setText(m_errorText.value_or(QString()));
    m_errorRow->setVisible(m_errorText.has_value());
}

QString DNSRecordEditor::normalizedDomain(const QString& text)
{
    // The gateway takes names in ASCII: "bücher.home.arpa" goes as "xn--bcher-kva.home.arpa". A name that IDNA
    // refuses stays as typed and fails the domain check.
    const QString trimmed = text.trimmed();
    if (std::optional<QString> ace = domainToAce(trimmed))
        return *std::move(ace);
    // For a name IDNA refuses, only simple cleanup is left: " My Host.LAN. " becomes "my
    // host.lan". A single dot is removed, so "lan.." keeps one and stays visibly wrong.
    QString result = trimmed.toLower();
    if (result.endsWith(u'.'))
        result.chop(1);
    return result;
}

QString DNSRecordEditor::normalizedServiceLabel(const QString& text)
{
    const QString label = text.trimmed().toLower();
    // An empty label stays empty instead of turning into a lone underscore, so a missing service
    // is still seen as missing. "LDAP" becomes "_ldap", and "_ldap" is left as it is.
    if (label.isEmpty() || label.startsWith(u'_'))
        return label;
    return QStringLiteral("_") + label;
}

std::optional<qint64> DNSRecordEditor::parseInteger(const QString& text)
{
    // The text is checked by hand because toLongLong() alone would accept surrounding spaces. "+5"
    // gives 5 and "-5" gives -5, with ranges left to the record checks; "5-3", "12 " and a bare
    // "-" give none.
    qsizetype digits = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (i == 0 && (c == u'+' || c == u'-'))
            continue;
        if (!isAsciiDigit(c))
            return std::nullopt;
        ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    // The digits can be fine and the number still too big: 9223372036854775808 is one above the
    // qint64 maximum and gives none.
    if (!ok)
        return std::nullopt;
    return value;
}

QString DNSRecordEditor::targetText() const
{
    if (m_kind != DNSRecordKind::txt)
        return m_valueField->text();
    // The raw text keeps non-breaking spaces that toPlainText() would turn into plain ones; only the
    // paragraph separators stand for the line breaks the user typed.
    QString text = m_textField->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

DNSRecordEditor::FieldTexts DNSRecordEditor::fieldTexts() const
{
    return FieldTexts{ m_domainField->text(), targetText(),        m_ttlField->text(),     m_priorityField->text(),
                       m_weightField->text(), m_portField->text(), m_serviceField->text(), m_srvProtocol };
}

// Builds the candidate in two steps: first from the normalized texts, then, for an existing
// record, with the original values put back where the text has not changed. Fields the kind does
// not use stay unset, even if their hidden widgets hold text.
DNSRecord DNSRecordEditor::draft() const
{
    DNSRecord draft;
    // The ID and the enabled state come from m_record, since neither has a text in the form.
    draft.id = m_record.id;
    draft.enabled = m_record.enabled;
    draft.type = DNSRecordKinds::rawValue(m_kind);
    draft.domain = normalizedDomain(m_domainField->text());

    const QString target = targetText();
    if (m_kind == DNSRecordKind::txt)
        draft.setTarget(target);
    else if (DNSRecordKinds::targetIsDomain(m_kind))
        draft.setTarget(normalizedDomain(target));
    else
        draft.setTarget(target.trimmed());

    if (DNSRecordKinds::usesTTL(m_kind))
        draft.ttlSeconds = parseInteger(m_ttlField->text());
    if (DNSRecordKinds::usesPriority(m_kind))
        draft.priority = parseInteger(m_priorityField->text());
    if (m_kind == DNSRecordKind::srv) {
        draft.weight = parseInteger(m_weightField->text());
        draft.port = parseInteger(m_portField->text());
        draft.service = normalizedServiceLabel(m_serviceField->text());
        draft.protocol = normalizedServiceLabel(m_srvProtocol);
    }
    if (m_isNew)
        return draft;

    // What the user left as it opened is the gateway's, byte for byte: a trailing dot, a TXT text's \r\n,
    // a value outside the editor's range.
    const FieldTexts now = fieldTexts();
    const FieldTexts& before = m_initialTexts;
    // Compares texts, not values, so typing something and then undoing it counts as unchanged. An
    // original "app.example.com." was normalized to "app.example.com" above and gets its dot back
    // here. Without an original value, the parsed text stands, including a default the form filled
    // in.
    const auto keep = [](auto& value, const auto& original, const QString& text, const QString& initial) {
        if (original && text == initial)
            value = original;
    };
    keep(draft.domain, m_original.domain, now.domain, before.domain);
    // Both sides went through the text editor and lost the same details, such as \r\n becoming \n,
    // so they still compare equal and the original target returns intact.
    if (now.target == before.target && m_original.target())
        draft.setTarget(m_original.target());
    if (DNSRecordKinds::usesTTL(m_kind))
        keep(draft.ttlSeconds, m_original.ttlSeconds, now.ttl, before.ttl);
    if (DNSRecordKinds::usesPriority(m_kind))
        keep(draft.priority, m_original.priority, now.priority, before.priority);
    if (m_kind == DNSRecordKind::srv) {
        keep(draft.weight, m_original.weight, now.weight, before.weight);
        keep(draft.port, m_original.port, now.port, before.port);
        keep(draft.service, m_original.service, now.service, before.service);
        keep(draft.protocol, m_original.protocol, now.protocol, before.protocol);
    }
    return draft;
}

std::optional<QString> DNSRecordEditor::problem() const
{
    try {
        const DNSRecord candidate = draft();
        // A new record is judged by itself; an existing one is handed its original too, so that
        // the checks can tell what was changed.
        if (m_isNew)
            candidate.payload();
        else
            candidate.payload(m_original);
    } catch (const ServiceError& error) {
        return error.message();
    } catch (const std::exception&) {
        // Set but empty, unlike the nullopt below: the candidate is refused though there is no
        // message to show.
        return QString();
    }
    return std::nullopt;
}

bool DNSRecordEditor::isValid() const
{
    return !problem();
}

bool DNSRecordEditor::holdsOpen() const
{
    // The same condition as busy in updateControls(), which disables Cancel; the two must change
    // together, or the sheet could refuse to close while Cancel is enabled. A connect in progress
    // does not hold the sheet.
    return m_store->isBusy() && !m_store->isConnecting();
}

void DNSRecordEditor::startSave()
{
    // Repeats the conditions of the Save button against the current state, so a save does not
    // start on a button state that has gone stale.
    if (m_store->isBusy() || !isValid() || m_workspace.refusal(m_store))
        return;
    runDetached(save());
}

QCoro::Task<> DNSRecordEditor::save()
{
    // The sheet can be destroyed while the save is awaited. The coroutine keeps this pointer to
    // find that out, and must not touch a member after the await until it has been checked.
    QPointer<DNSRecordEditor> self(this);
    QPointer<UniFiStore> store(m_store);
    setError(std::nullopt);
    // Copied into locals before the await, so what is sent no longer depends on the form or on the
    // sheet staying alive.
    const DNSRecord record = draft();
    const bool isNew = m_isNew;
    std::optional<QString> failure;
    try {
        co_await store->save(record, isNew);
    } catch (const std::exception& error) {
        // Only noted here, since showing it needs the sheet, and whether that still exists is
        // checked first below.
        failure = failureText(error);
    }
    if (!self)
        co_return;
    if (failure) {
        setError(failure);
        // Sets the controls again for the state after the failure, so the user can correct the
        // record and retry; the typed texts are untouched.
        updateControls();
        co_return;
    }
    accept();
}

} // namespace norvane
