/*
 * Shows one record of a collection as a form of read-only labels, with buttons to edit, toggle or
 * delete it. The constructor makes the labels once from the field list and names them by field
 * key; setRecord() finds them by that name and refills them. Nothing here listens to the store or
 * the collection, so setRecord() has to be called again when the record or the connecting state
 * changes. The buttons only pass their clicks on as signals, and acting on them is left to whoever
 * is connected.
 */
#include "proxy/nginxinspector.h"

#include "proxy/nginxcollection.h"
#include "proxy/nginxtablemodel.h"
#include "proxy/proxystore.h"
#include "widgets/displaytext.h"
#include "widgets/uistyle.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvane {

namespace {

// Gives the plain text for one value, with line breaks between the entries of a list. An empty
// list or multi-line text reads "None", so the row does not look unfilled. The result is not yet
// prepared for display: setRecord() does that line by line.
QString valueText(const NginxField& field, const QVariant& value, const ProxyStore* store)
{
    switch (field.type) {
    case NginxField::Type::Certificate:
        return certificateText(store, value.toLongLong());
    case NginxField::Type::Users: {
        QStringList names;
        // Only the names are read; a password in the map is not shown. Two users "admin" and
        // "guest" give two lines.
        for (const QVariant& user : value.toList())
            names << user.toMap().value(QStringLiteral("username")).toString();
        return names.isEmpty() ? QCoreApplication::translate("norvane::NginxInspector", "None") : names.join(u'\n');
    }
    case NginxField::Type::Clients: {
        QStringList rules;
        for (const QVariant& client : value.toList()) {
            const QVariantMap map = client.toMap();
            const QString address = map.value(QStringLiteral("address")).toString();
            //: An access rule: %1 is the address it allows or denies.
            rules << (map.value(QStringLiteral("directive")).toString() == QLatin1StringView("deny")
                          ? QCoreApplication::translate("norvane::NginxInspector", "Deny %1").arg(address)
                          : QCoreApplication::translate("norvane::NginxInspector", "Allow %1").arg(address));
        }
        return rules.isEmpty() ? QCoreApplication::translate("norvane::NginxInspector", "None") : rules.join(u'\n');
    }
    case NginxField::Type::MultiLineText:
        return value.toString().isEmpty() ? QCoreApplication::translate("norvane::NginxInspector", "None")
                                          : value.toString();
    default:
        return field.displayText(value);
    }
}

} // namespace

// The collection must not be null here, because its fields decide the rows. They are read once, so
// a field added to the collection later would get no row.
NginxInspector::NginxInspector(NginxCollectionBase* collection, const ProxyStore* store, QWidget* parent)
    : QWidget(parent)
    , m_collection(collection)
    , m_store(store)
{
    setObjectName(QStringLiteral("kindInspector"));
    setAccessibleName(tr("Inspector"));
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("kindInspectorTitle"));
    // Names and values come from the record. Left to itself, QLabel would guess the format and
    // could render a value that looks like markup; the other labels that show record text are set
    // to plain text for the same reason.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(ui::headlineFont(font()));
    m_title->setWordWrap(true);
    m_empty = new QLabel(tr("No Selection"), this);
    m_empty->setObjectName(QStringLiteral("kindInspectorEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    ui::makeSecondary(m_empty);

    m_details = new QWidget(this);
    m_details->setObjectName(QStringLiteral("kindInspectorDetails"));
    m_form = new QFormLayout(m_details);
    m_form->setContentsMargins(0, 0, 0, 0);
    // Why the record cannot be saved as the server sent it, as a proxy host's inspector says.
    m_problem = new QLabel(m_details);
    m_problem->setObjectName(QStringLiteral("kindInspectorProblem"));
    m_problem->setTextFormat(Qt::PlainText);
    m_problem->setWordWrap(true);
    m_problem->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_problem->setAccessibleName(tr("Problem"));
    ui::makeError(m_problem);
    m_form->addRow(tr("Problem"), m_problem);
    // nginx's own words when it refused the record's configuration, line by line as nginx wrote them.
    m_nginxError = new QLabel(m_details);
    m_nginxError->setObjectName(QStringLiteral("kindInspectorNginxError"));
    m_nginxError->setTextFormat(Qt::PlainText);
    m_nginxError->setWordWrap(true);
    m_nginxError->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_nginxError->setAccessibleName(tr("Nginx Error"));
    ui::makeError(m_nginxError);
    m_form->addRow(tr("Nginx Error"), m_nginxError);
    for (const NginxField& field : collection->fields()) {
        // The enabled state has no row; the toggle button's text tells it.
        if (field.key == QLatin1StringView("enabled"))
            continue;
        auto* value = new QLabel(m_details);
        value->setObjectName(QStringLiteral("inspector_") + field.key);
        value->setTextFormat(Qt::PlainText);
        value->setWordWrap(true);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_form->addRow(field.label, value);
    }

    m_edit = new QPushButton(tr("Edit\u2026"), this);
    m_edit->setObjectName(QStringLiteral("kindInspectorEdit"));
    m_toggle = new QPushButton(tr("Disable"), this);
    m_toggle->setObjectName(QStringLiteral("kindInspectorToggle"));
    // Decided once for the whole collection; setRecord() only enables or disables the button.
    m_toggle->setVisible(collection->canToggle());
    m_delete = new QPushButton(tr("Delete\u2026"), this);
    m_delete->setObjectName(QStringLiteral("kindInspectorDelete"));
    for (QPushButton* button : { m_edit, m_toggle, m_delete })
        button->setAutoDefault(false);
    QObject::connect(m_edit, &QPushButton::clicked, this, &NginxInspector::editRequested);
    QObject::connect(m_toggle, &QPushButton::clicked, this, &NginxInspector::toggleRequested);
    QObject::connect(m_delete, &QPushButton::clicked, this, &NginxInspector::deleteRequested);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_edit);
    buttons->addWidget(m_toggle);
    buttons->addStretch(1);
    buttons->addWidget(m_delete);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(m_title);
    layout->addWidget(m_empty, 1);
    layout->addWidget(m_details);
    layout->addStretch(1);
    layout->addLayout(buttons);
    // Starts in the "No Selection" state, with the details hidden and the buttons off.
    setRecord(std::nullopt);
}

// Null for a field without a row, such as "enabled", so the result must be tested before use.
QLabel* NginxInspector::valueLabel(const QString& key) const
{
    return m_details->findChild<QLabel*>(QStringLiteral("inspector_") + key);
}

void NginxInspector::setRecord(const std::optional<QVariantMap>& values)
{
    // A collection that no longer exists counts as no selection, since neither the fields nor the
    // name could be read.
    const bool shown = values.has_value() && m_collection;
    m_empty->setVisible(!shown);
    m_details->setVisible(shown);
    m_title->setVisible(shown);
    // The rows shown while the store connects are about to be replaced: changes wait for it.
    const bool changes = shown && !(m_store && m_store->isConnecting());
    for (QPushButton* button : { m_edit, m_toggle, m_delete })
        button->setEnabled(changes);
    // The labels keep their old texts, hidden, until the next record overwrites them.
    if (!shown)
        return;
    // The name comes from the collection's row with this id, not from the values passed in. When
    // the collection has no such row, the title is made from an empty string.
    const int row = m_collection->indexOf(values->value(QStringLiteral("id")).toLongLong());
    m_title->setText(displayText(row >= 0 ? m_collection->nameAt(row) : QString()));
    for (const NginxField& field : m_collection->fields()) {
        if (QLabel* label = valueLabel(field.key)) {
            // Line by line: the lines are the text's own, what is hidden in each is made visible.
            QStringList lines = valueText(field, values->value(field.key), m_store).split(u'\n');
            for (QString& line : lines)
                line = displayText(line);
            label->setText(lines.join(u'\n'));
        }
    }
    const QString problem = m_collection->rangeProblem(*values);
    m_problem->setText(problem);
    // Hides the whole row; hiding only the value would leave its "Problem" caption standing.
    m_form->setRowVisible(m_problem, !problem.isEmpty());
    // Trimmed first, so a text of nothing but spaces or line breaks also counts as no details.
    const QString nginxError = values->value(NginxCollectionBase::nginxErrorKey).toString().trimmed();
    m_nginxError->setText(nginxError.isEmpty() ? tr("No details given") : displayLines(nginxError));
    // Whether the row shows depends on the record being offline, not on there being a text. An
    // offline record without one therefore still has the row, reading "No details given".
    m_form->setRowVisible(m_nginxError, NginxCollectionBase::isOffline(*values));
    // A record without the key counts as enabled, as in the editor. The button names what a click
    // will do, so an enabled record offers "Disable".
    const bool enabled = values->value(QStringLiteral("enabled"), true).toBool();
    m_toggle->setText(enabled ? tr("Disable") : tr("Enable"));
}

} // namespace norvane
