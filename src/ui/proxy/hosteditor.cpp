#include "proxy/hosteditor.h"

#include "common/serviceerror.h"
#include "domains/newhostdnsoption.h"
#include "proxy/proxystore.h"
#include "widgets/busyindicator.h"
#include "widgets/detachedtask.h"
#include "widgets/displaytext.h"
#include "widgets/errorlabel.h"
#include "widgets/failuretext.h"
#include "widgets/fieldproblem.h"
#include "widgets/groupedform.h"
#include "widgets/uistyle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvane {

namespace {
constexpr int fieldWidth = 240;

QCheckBox* makeToggle(const QString& name, const QString& accessibleName)
{
    auto* toggle = new QCheckBox;
    toggle->setObjectName(name);
    toggle->setAccessibleName(accessibleName);
    return toggle;
}
} // namespace

HostEditor::HostEditor(ProxyStore* store, ProxyHost host, bool isNew, QWidget* parent)
    : BusySheet(parent)
    , m_store(store)
    , m_isNew(isNew)
    , m_host(std::move(host))
{
    // Without a certificate there is no TLS to force and no HTTP/2: the switches show off from the start,
    // and the copy the save compares with is the host as shown, so an untouched form changes nothing.
    if (m_host.certificateId == 0) {
        m_host.sslForced = false;
        m_host.http2Support = false;
    }
    m_original = m_host;
    setObjectName(QStringLiteral("hostEditor"));
    setWindowTitle(isNew ? tr("New Proxy Host") : tr("Edit Proxy Host"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(510, 610);

    auto* title = new QLabel(windowTitle(), this);
    title->setObjectName(QStringLiteral("editorTitle"));
    title->setFont(ui::headlineFont(font()));
    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 20, 20, 20);
    header->addWidget(title);

    m_form = new GroupedForm(this);
    m_form->setObjectName(QStringLiteral("editorForm"));
    m_form->setContentMargins(20, 0, 20, 12);

    FormSection* forwarding = m_form->addSection(tr("Forwarding"), tr("Separate multiple domain names with commas."));
    m_domains = new QLineEdit(m_host.domainNames.join(QStringLiteral(", ")));
    m_domains->setObjectName(QStringLiteral("domainsField"));
    m_domains->setPlaceholderText(tr("app.example.com"));
    forwarding->addControlRow(tr("Domain Names"), m_domains);
    m_scheme = new QComboBox;
    m_scheme->setObjectName(QStringLiteral("schemeField"));
    m_scheme->addItem(tr("HTTP"), QStringLiteral("http"));
    m_scheme->addItem(tr("HTTPS"), QStringLiteral("https"));
    // A scheme outside the two choices shows no choice and is kept until the user picks one.
    m_scheme->setCurrentIndex(m_scheme->findData(m_host.forwardScheme));
    forwarding->addControlRow(tr("Forward Scheme"), m_scheme);
    m_forwardHost = new QLineEdit(m_host.forwardHost);
    m_forwardHost->setObjectName(QStringLiteral("forwardHostField"));
    m_forwardHost->setPlaceholderText(tr("192.168.1.20"));
    forwarding->addControlRow(tr("Forward Host"), m_forwardHost);
    m_port = new QLineEdit(QString::number(m_host.forwardPort));
    m_port->setObjectName(QStringLiteral("portField"));
    m_port->setPlaceholderText(tr("8080"));
    forwarding->addControlRow(tr("Forward Port"), m_port);
    for (QWidget* field : { static_cast<QWidget*>(m_domains), static_cast<QWidget*>(m_scheme),
                            static_cast<QWidget*>(m_forwardHost), static_cast<QWidget*>(m_port) })
        field->setFixedWidth(fieldWidth);
    // Why Add or Save stays disabled, under the field at fault.
    m_problems = {
        new FieldProblem(m_domains, FormSection::addProblemLabel(m_domains),
                         [this] { return domainsProblem(m_domains->text()); }),
        new FieldProblem(m_forwardHost, FormSection::addProblemLabel(m_forwardHost),
                         [this] { return forwardHostProblem(m_forwardHost->text()); }),
        new FieldProblem(m_port, FormSection::addProblemLabel(m_port), [this] { return portProblem(m_port->text()); }),
    };

    FormSection* security = m_form->addSection(tr("Security"));
    m_certificate = new QComboBox;
    m_certificate->setObjectName(QStringLiteral("certificateField"));
    m_certificate->setFixedWidth(fieldWidth);
    security->addControlRow(tr("SSL Certificate"), m_certificate);
    m_sslForced = makeToggle(QStringLiteral("forceHTTPSField"), tr("Force HTTPS"));
    m_sslForced->setChecked(m_host.sslForced);
    security->addControlRow(tr("Force HTTPS"), m_sslForced);
    m_blockExploits = makeToggle(QStringLiteral("blockExploitsField"), tr("Block Common Exploits"));
    m_blockExploits->setChecked(m_host.blockExploits);
    security->addControlRow(tr("Block Common Exploits"), m_blockExploits);

    FormSection* options = m_form->addSection(tr("Options"));
    m_http2 = makeToggle(QStringLiteral("http2Field"), tr("HTTP/2 Support"));
    m_http2->setChecked(m_host.http2Support);
    options->addControlRow(tr("HTTP/2 Support"), m_http2);
    m_websockets = makeToggle(QStringLiteral("websocketField"), tr("WebSocket Support"));
    m_websockets->setChecked(m_host.allowWebsocketUpgrade);
    options->addControlRow(tr("WebSocket Support"), m_websockets);

    auto* error = new ErrorLabel;
    error->setObjectName(QStringLiteral("editorError"));
    m_errorLabel = error;
    m_errorRow = new QWidget(this);
    m_errorRow->setObjectName(QStringLiteral("editorErrorRow"));
    auto* errorLayout = new QHBoxLayout(m_errorRow);
    errorLayout->setContentsMargins(20, 0, 20, 12);
    errorLayout->addWidget(error);
    m_errorRow->setVisible(false);

    m_busy = new BusyIndicator(this);
    m_busy->setObjectName(QStringLiteral("editorBusy"));
    m_busy->setVisible(false);
    m_demoNote = new QLabel(tr("Demo workspace"), this);
    m_demoNote->setObjectName(QStringLiteral("editorDemoNote"));
    m_demoNote->setFont(ui::calloutFont(font()));
    ui::makeSecondary(m_demoNote);
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    // Return presses the focused button; from a field it presses Add or Save.
    m_cancel->setAutoDefault(true);
    m_save = new QPushButton(isNew ? tr("Add") : tr("Save"), this);
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setDefault(true);
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(20, 20, 20, 20);
    bottom->setSpacing(10);
    bottom->addWidget(m_busy);
    bottom->addWidget(m_demoNote);
    bottom->addStretch(1);
    bottom->addWidget(m_cancel);
    bottom->addWidget(m_save);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(header);
    layout->addWidget(m_form, 1);
    layout->addWidget(m_errorRow);
    layout->addWidget(ui::makeDivider(this));
    layout->addLayout(bottom);

    fillCertificates();

    QObject::connect(m_domains, &QLineEdit::textChanged, this, &HostEditor::updateEnablement);
    QObject::connect(m_port, &QLineEdit::textChanged, this, &HostEditor::updateEnablement);
    QObject::connect(m_forwardHost, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_host.forwardHost = text;
        updateEnablement();
    });
    QObject::connect(m_scheme, &QComboBox::activated, this,
                     [this](int index) { m_host.forwardScheme = m_scheme->itemData(index).toString(); });
    QObject::connect(m_certificate, &QComboBox::activated, this,
                     [this](int index) { certificateChosen(m_certificate->itemData(index).toLongLong()); });
    QObject::connect(m_sslForced, &QCheckBox::toggled, this, [this](bool on) { m_host.sslForced = on; });
    QObject::connect(m_blockExploits, &QCheckBox::toggled, this, [this](bool on) { m_host.blockExploits = on; });
    QObject::connect(m_http2, &QCheckBox::toggled, this, [this](bool on) { m_host.http2Support = on; });
    QObject::connect(m_websockets, &QCheckBox::toggled, this, [this](bool on) { m_host.allowWebsocketUpgrade = on; });
    QObject::connect(m_cancel, &QPushButton::clicked, this, &HostEditor::reject);
    QObject::connect(m_save, &QPushButton::clicked, this, [this] {
        if (m_createdWithProblems) {
            accept();
            return;
        }
        if (valid() && !m_saving)
            runDetached(save());
    });
    if (store) {
        QObject::connect(store, &ProxyStore::isDemoChanged, this, &HostEditor::updateEnablement);
        QObject::connect(store, &ProxyStore::certificatesChanged, this, &HostEditor::fillCertificates);
    }
    updateEnablement();
}

HostEditor::~HostEditor()
{
    // The fields go one by one; a field losing the focus on its way must not ask about the others.
    qDeleteAll(m_problems);
}

void HostEditor::certificateChosen(qint64 id)
{
    const bool hadCertificate = m_host.certificateId != 0;
    m_host.certificateId = id;
    if (id == 0 && hadCertificate) {
        m_tlsBeforeNone = std::pair{ m_host.sslForced, m_host.http2Support };
        m_host.sslForced = false;
        m_host.http2Support = false;
    } else if (id != 0 && !hadCertificate && m_tlsBeforeNone) {
        m_host.sslForced = m_tlsBeforeNone->first;
        m_host.http2Support = m_tlsBeforeNone->second;
        m_tlsBeforeNone.reset();
    }
    const QSignalBlocker ssl(m_sslForced);
    const QSignalBlocker http2(m_http2);
    m_sslForced->setChecked(m_host.sslForced);
    m_http2->setChecked(m_host.http2Support);
    updateEnablement();
}

void HostEditor::fillCertificates()
{
    const QSignalBlocker blocker(m_certificate);
    m_certificate->clear();
    m_certificate->addItem(tr("None"), qint64(0));
    if (m_store) {
        for (const ProxyCertificate& certificate : m_store->certificates())
            m_certificate->addItem(displayName(certificate.niceName), certificate.id);
    }
    // An id that names no known certificate shows no choice and is kept until the user picks one.
    m_certificate->setCurrentIndex(m_certificate->findData(m_host.certificateId));
}

QStringList HostEditor::domainPieces(const QString& domains)
{
    QStringList pieces;
    for (const QString& piece : domains.split(QLatin1Char(','), Qt::SkipEmptyParts))
        pieces.append(piece.trimmed());
    return pieces;
}

std::optional<qint64> HostEditor::parsePort(const QString& port)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < port.size() && (port[i] == QLatin1Char('+') || port[i] == QLatin1Char('-'))) {
        negative = port[i] == QLatin1Char('-');
        ++i;
    }
    if (i == port.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < port.size(); ++i) {
        const char16_t c = port[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // Accumulate towards the sign so that the most negative value still fits.
        if (negative) {
            if (value < (std::numeric_limits<qint64>::min() + digit) / 10)
                return std::nullopt;
            value = value * 10 - digit;
        } else {
            if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
                return std::nullopt;
            value = value * 10 + digit;
        }
    }
    return value;
}

bool HostEditor::isValid(const QString& domains, const QString& forwardHost, const QString& port)
{
    return domainsProblem(domains).isEmpty() && forwardHostProblem(forwardHost).isEmpty()
        && portProblem(port).isEmpty();
}

QString HostEditor::domainsProblem(const QString& domains)
{
    const QStringList pieces = domainPieces(domains);
    if (pieces.isEmpty())
        return tr("Enter at least one domain name.");
    for (const QString& piece : pieces) {
        if (piece.isEmpty())
            return tr("Remove the empty name between the commas.");
        if (piece.contains(QLatin1Char(' ')) || piece.contains(QLatin1Char('/')))
            return tr("A domain name cannot contain spaces or slashes.");
    }
    return QString();
}

QString HostEditor::forwardHostProblem(const QString& forwardHost)
{
    return forwardHost.trimmed().isEmpty() ? tr("Enter the host to forward to.") : QString();
}

QString HostEditor::portProblem(const QString& port)
{
    const std::optional<qint64> value = parsePort(port);
    return value && *value >= 1 && *value <= 65535 ? QString() : tr("Enter a port between 1 and 65535.");
}

bool HostEditor::valid() const
{
    return isValid(m_domains->text(), m_host.forwardHost, m_port->text());
}

void HostEditor::offerDNSRecords(DomainStore* domains)
{
    if (!m_isNew || !domains || m_dnsOption)
        return;
    FormSection* dns = m_form->addSection(tr("DNS"));
    QCheckBox* toggle = makeToggle(QStringLiteral("createDNSField"), QString());
    QWidget* row = dns->addControlRow(QString(), toggle);
    auto* label = row->findChild<QLabel*>(QStringLiteral("rowLabel"));
    m_dnsOption = new NewHostDNSOption(domains, toggle, this);
    label->setText(m_dnsOption->label());
    QObject::connect(m_dnsOption, &NewHostDNSOption::labelChanged, label, &QLabel::setText);
    setTabOrder(m_websockets, toggle);
    setTabOrder(toggle, m_cancel);
}

void HostEditor::updateEnablement()
{
    for (FieldProblem* problem : std::as_const(m_problems))
        problem->refresh();
    m_form->setEnabled(!m_saving && !m_createdWithProblems);
    m_sslForced->setEnabled(m_host.certificateId != 0);
    m_http2->setEnabled(m_host.certificateId != 0);
    m_cancel->setEnabled(!m_saving);
    m_cancel->setVisible(!m_createdWithProblems);
    m_save->setEnabled((valid() || m_createdWithProblems) && !m_saving);
    if (m_dnsOption)
        m_dnsOption->setLocked(m_saving || m_createdWithProblems);
    m_busy->setVisible(m_saving);
    m_demoNote->setVisible(m_store && m_store->isDemo());
}

void HostEditor::setSaving(bool saving)
{
    m_saving = saving;
    updateEnablement();
}

void HostEditor::setError(const QString& error)
{
    m_error = error;
    m_errorLabel->setText(error);
    m_errorRow->setVisible(!error.isEmpty());
}

QCoro::Task<> HostEditor::save()
{
    QPointer<HostEditor> self(this);
    setSaving(true);
    setError(QString());
    m_host.domainNames = domainPieces(m_domains->text());
    m_host.forwardHost = m_host.forwardHost.trimmed();
    m_host.forwardPort = parsePort(m_port->text()).value_or(0);
    if (m_host.certificateId == 0) {
        m_host.sslForced = false;
        m_host.http2Support = false;
    }
    const ProxyHost host = m_host;
    const bool isNew = m_isNew;
    const std::optional<ProxyHost> original = isNew ? std::nullopt : std::optional<ProxyHost>(m_original);
    QPointer<ProxyStore> store = m_store;

    bool failed = false;
    QString failure;
    try {
        if (!store)
            throw ServiceError(tr("The proxy store is no longer available."));
        co_await store->save(host, isNew, original);
    } catch (const std::exception& error) {
        failed = true;
        failure = failureText(error);
    }
    if (!self)
        co_return;
    if (!failed && isNew && m_dnsOption && m_dnsOption->isWanted()) {
        const QString problems = co_await m_dnsOption->createRecords(host);
        if (!self)
            co_return;
        if (!problems.isEmpty()) {
            // The host exists now: saving again would make a second one, so the sheet only closes.
            self->m_createdWithProblems = true;
            self->m_save->setText(tr("Close"));
            self->setError(problems);
            self->setSaving(false);
            co_return;
        }
    }
    if (!failed) {
        self->m_saving = false;
        self->accept();
        self->updateEnablement();
    } else {
        self->setError(failure);
        self->setSaving(false);
    }
}

} // namespace norvane
