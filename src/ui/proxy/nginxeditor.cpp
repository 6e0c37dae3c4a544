/*
 * Builds a dialog from a collection's field list, one control for each writable field, and reads
 * the controls back into a value map to save. The constructor keeps the controls in m_controls by
 * field key. values() casts each one back by the field's type without checking, so makeControl()
 * and values() must agree on the widget class for every type. Store signals and changes to number
 * and choice controls lead to updateSaveState(), which sets the Save button and the error line.
 * save() checks the values, runs the collection's task detached, and closes the dialog on success
 * or shows the failure and stays open.
 */
#include "proxy/nginxeditor.h"

#include "common/detachedtask.h"
#include "common/serviceerror.h"
#include "proxy/nginxcollection.h"
#include "proxy/nginxtablemodel.h"
#include "proxy/proxystore.h"
#include "widgets/errorlabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

namespace norvane {

namespace {

QString controlName(const QString& key)
{
    return QStringLiteral("field_") + key;
}

// A row of a users or rules list, with its remove button.
QWidget* listRow(QVBoxLayout* rows, const QList<QWidget*>& controls)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* control : controls)
        layout->addWidget(control, 1);
    auto* remove = new QToolButton(row);
    remove->setObjectName(QStringLiteral("removeRow"));
    remove->setText(QCoreApplication::translate("norvane::NginxEditor", "Remove"));
    remove->setAccessibleName(QCoreApplication::translate("norvane::NginxEditor", "Remove"));
    // The row is marked and hidden at once but deleted later: the clicked button is a child of the
    // row, and deleting the row here would destroy the button while its own signal is still being
    // delivered. Until the deletion, values() relies on the "removed" property to skip the row.
    QObject::connect(remove, &QToolButton::clicked, row, [row] {
        row->setProperty("removed", true);
        row->hide();
        row->deleteLater();
    });
    layout->addWidget(remove);
    rows->addWidget(row);
    return row;
}

} // namespace

// The collection must exist while the constructor runs. Later methods test m_collection, because
// the pointer clears itself when the collection is destroyed before the dialog.
NginxEditor::NginxEditor(NginxCollectionBase* collection, const ProxyStore* store, QVariantMap values, bool isNew,
                         QWidget* parent)
    : QDialog(parent)
    , m_collection(collection)
    , m_store(store)
    , m_workspace(store)
    , m_original(isNew ? QVariantMap() : values)
    , m_isNew(isNew)
{
    setObjectName(QStringLiteral("nginxEditor"));
    setWindowModality(Qt::WindowModal);
    //: The editor's title: %1 is the list ("Streams").
    setWindowTitle(isNew ? tr("New in %1").arg(collection->title()) : tr("Edit in %1").arg(collection->title()));
    setAccessibleName(windowTitle());

    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    for (const NginxField& field : collection->fields()) {
        // A read-only field gets no control, so values() returns whatever m_original holds for it.
        if (field.readOnly)
            continue;
        // The field's default is used only when the key is absent; a key that is present with an
        // empty value stays empty.
        QWidget* control = makeControl(field, values.value(field.key, field.defaultValue));
        control->setObjectName(controlName(field.key));
        control->setAccessibleName(field.label);
        m_controls.insert(field.key, control);
        form->addRow(field.label, control);
    }
    // The id and the fields the editor does not show travel with the values.
    m_original.insert(QStringLiteral("id"), values.value(QStringLiteral("id")));
    // For a new record m_original was empty until now, so it holds just the id and this flag,
    // which is true when the caller gave none. If the collection has a writable "enabled" field,
    // values() overwrites the flag with the control's state.
    m_original.insert(QStringLiteral("enabled"), values.value(QStringLiteral("enabled"), true));

    auto* content = new QWidget;
    content->setLayout(form);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);

    m_error = new ErrorLabel(this);
    m_error->setObjectName(QStringLiteral("nginxEditorError"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    m_save = buttons->addButton(tr("Save"), QDialogButtonBox::AcceptRole);
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setDefault(true);
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancelButton"));
    QObject::connect(m_save, &QPushButton::clicked, this, &NginxEditor::save);
    QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scroll, 1);
    layout->addWidget(m_error);
    layout->addWidget(buttons);
    resize(520, 560);

    if (store) {
        QObject::connect(store, &ProxyStore::connectingChanged, this, &NginxEditor::updateSaveState);
        QObject::connect(store, &ProxyStore::isDemoChanged, this, &NginxEditor::updateSaveState);
    }
    // Sets the first state, so a record that already has a range problem opens with Save off and
    // the problem shown.
    updateSaveState();
}

// The control is returned without a parent and gets one through the form it is added to. Text,
// domain, multi-line and check box controls are not connected to updateSaveState(); what is wrong
// in them is found when save() asks the collection.
QWidget* NginxEditor::makeControl(const NginxField& field, const QVariant& value)
{
    switch (field.type) {
    case NginxField::Type::Text: {
        auto* edit = new QLineEdit(value.toString());
        return edit;
    }
    case NginxField::Type::MultiLineText: {
        auto* edit = new QPlainTextEdit(value.toString());
        // Without this, Tab would be typed into the text and keyboard users could not move on to
        // the next control.
        edit->setTabChangesFocus(true);
        edit->setMinimumHeight(80);
        return edit;
    }
    case NginxField::Type::DomainNames: {
        auto* edit = new QLineEdit(value.toStringList().join(QStringLiteral(", ")));
        edit->setPlaceholderText(tr("example.com, www.example.com"));
        return edit;
    }
    case NginxField::Type::Integer: {
        auto* spin = new QSpinBox;
        qint64 minimum = field.minimum.value_or(0);
        qint64 maximum = field.maximum.value_or(999999);
        // A value the server sent out of range is shown as it is, and flagged, rather than quietly changed.
        if (!m_isNew) {
            // The range is widened to include the stored value. With a range of 1 to 65535 and a
            // stored 70000, the maximum becomes 70000; otherwise the spin box would clamp to 65535
            // and saving would change the record unasked. A new record keeps the field's own
            // limits.
            minimum = std::min(minimum, value.toLongLong());
            maximum = std::max(maximum, value.toLongLong());
        }
        // QSpinBox works with int, so the 64-bit limits are clamped before the cast instead of
        // wrapping round.
        spin->setRange(int(std::clamp<qint64>(minimum, INT_MIN, INT_MAX)),
                       int(std::clamp<qint64>(maximum, INT_MIN, INT_MAX)));
        // Clamped again for the same reason: a stored 5000000000 is shown as 2147483647.
        spin->setValue(int(std::clamp<qint64>(value.toLongLong(), spin->minimum(), spin->maximum())));
        // Connected after the value is set, so that filling the control does not trigger a check.
        QObject::connect(spin, &QSpinBox::valueChanged, this, &NginxEditor::updateSaveState);
        return spin;
    }
    case NginxField::Type::Boolean: {
        auto* box = new QCheckBox;
        box->setChecked(value.toBool());
        return box;
    }
    case NginxField::Type::Choice: {
        auto* combo = new QComboBox;
        for (const NginxField::Option& option : field.options)
            combo->addItem(option.label, option.value);
        // A value the server sent that is not offered stays what it is, as a certificate unknown here does.
        if (!m_isNew && value.isValid() && combo->findData(value) < 0)
            combo->addItem(field.displayText(value), value);
        // findData() gives -1 when nothing matches, for example for a new record without a usable
        // default; the first option is then chosen.
        combo->setCurrentIndex(std::max(0, combo->findData(value)));
        QObject::connect(combo, &QComboBox::currentIndexChanged, this, &NginxEditor::updateSaveState);
        return combo;
    }
    case NginxField::Type::Certificate: {
        auto* combo = new QComboBox;
        combo->addItem(certificateText(m_store, 0), qint64(0));
        if (m_store)
            for (const ProxyCertificate& certificate : m_store->certificates())
                combo->addItem(certificateText(m_store, certificate.id), certificate.id);
        const qint64 id = value.toLongLong();
        // A certificate the store does not list gets an entry of its own. If the record names id 7
        // and the store has only 3 and 5, 7 is added last and selected, so saving keeps it. The
        // lookup that follows therefore finds an entry in every case.
        if (combo->findData(id) < 0)
            combo->addItem(certificateText(m_store, id), id);
        combo->setCurrentIndex(combo->findData(id));
        QObject::connect(combo, &QComboBox::currentIndexChanged, this, &NginxEditor::updateSaveState);
        return combo;
    }
    case NginxField::Type::Users:
    case NginxField::Type::Clients:
        return makeListControl(field, value);
    }
    // Reached only by a type without a case above; values() has no case for it either and leaves
    // the key as m_original has it.
    return new QWidget;
}

// m_userRows and m_clientRows each hold one layout, so an editor can serve one users list and one
// rules list. The pointer must be set before the rows are added, because addUserRow() and
// addClientRow() do nothing while it is null.
QWidget* NginxEditor::makeListControl(const NginxField& field, const QVariant& value)
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* rows = new QVBoxLayout;
    layout->addLayout(rows);
    auto* add = new QPushButton(box);
    // An auto-default button becomes the dialog's default while it has the focus; switched off,
    // Return stays with Save.
    add->setAutoDefault(false);
    layout->addWidget(add, 0, Qt::AlignLeft);
    if (field.type == NginxField::Type::Users) {
        m_userRows = rows;
        add->setObjectName(QStringLiteral("addUser"));
        add->setText(tr("Add User"));
        QObject::connect(add, &QPushButton::clicked, this, [this] { addUserRow(); });
        for (const QVariant& user : value.toList())
            addUserRow(user.toMap().value(QStringLiteral("username")).toString());
    } else {
        m_clientRows = rows;
        add->setObjectName(QStringLiteral("addRule"));
        add->setText(tr("Add Rule"));
        QObject::connect(add, &QPushButton::clicked, this, [this] { addClientRow(); });
        for (const QVariant& client : value.toList()) {
            const QVariantMap map = client.toMap();
            addClientRow(map.value(QStringLiteral("directive")).toString(),
                         map.value(QStringLiteral("address")).toString());
        }
    }
    return box;
}

void NginxEditor::addUserRow(const QString& username)
{
    if (!m_userRows)
        return;
    auto* name = new QLineEdit(username);
    name->setObjectName(QStringLiteral("username"));
    name->setPlaceholderText(tr("User name"));
    name->setAccessibleName(tr("User name"));
    // Never filled in: the server keeps the password unless a new one is typed.
    auto* password = new QLineEdit;
    password->setObjectName(QStringLiteral("password"));
    password->setEchoMode(QLineEdit::Password);
    // A row that starts without a name is a new user and asks for a password; one with a name
    // tells that leaving the field empty changes nothing.
    password->setPlaceholderText(username.isEmpty() ? tr("Password") : tr("Unchanged"));
    password->setAccessibleName(tr("Password"));
    listRow(m_userRows, { name, password });
}

void NginxEditor::addClientRow(const QString& directive, const QString& address)
{
    if (!m_clientRows)
        return;
    auto* choice = new QComboBox;
    choice->setObjectName(QStringLiteral("directive"));
    choice->addItem(tr("Allow"), QStringLiteral("allow"));
    choice->addItem(tr("Deny"), QStringLiteral("deny"));
    // Anything but "deny" selects Allow, and values() then returns "allow" for the row.
    choice->setCurrentIndex(directive == QLatin1StringView("deny") ? 1 : 0);
    choice->setAccessibleName(tr("Rule"));
    auto* edit = new QLineEdit(address);
    edit->setObjectName(QStringLiteral("address"));
    edit->setPlaceholderText(tr("192.168.1.0/24 or all"));
    edit->setAccessibleName(tr("Address"));
    listRow(m_clientRows, { choice, edit });
}

// Starts from m_original and overwrites only the keys that have a control, so the rest of the
// record goes back unchanged. If the collection is gone, the field list is gone with it and
// m_original is returned as it is.
QVariantMap NginxEditor::values() const
{
    QVariantMap values = m_original;
    if (!m_collection)
        return values;
    for (const NginxField& field : m_collection->fields()) {
        QWidget* control = m_controls.value(field.key);
        if (!control)
            continue;
        switch (field.type) {
        case NginxField::Type::Text:
            values.insert(field.key, static_cast<QLineEdit*>(control)->text());
            break;
        case NginxField::Type::MultiLineText:
            values.insert(field.key, static_cast<QPlainTextEdit*>(control)->toPlainText());
            break;
        case NginxField::Type::DomainNames:
            // Empty pieces are dropped, so "a.com,,b.com" gives two names and an empty line gives
            // an empty list.
            values.insert(field.key, static_cast<QLineEdit*>(control)->text().split(u',', Qt::SkipEmptyParts));
            break;
        case NginxField::Type::Integer:
            values.insert(field.key, qint64(static_cast<QSpinBox*>(control)->value()));
            break;
        case NginxField::Type::Boolean:
            values.insert(field.key, static_cast<QCheckBox*>(control)->isChecked());
            break;
        case NginxField::Type::Choice:
        case NginxField::Type::Certificate:
            values.insert(field.key, static_cast<QComboBox*>(control)->currentData());
            break;
        case NginxField::Type::Users: {
            QVariantList users;
            // The layout itself is the list of rows, so users come out in the order shown. A
            // deleted row leaves the layout by itself.
            for (int i = 0; m_userRows && i < m_userRows->count(); ++i) {
                QWidget* row = m_userRows->itemAt(i)->widget();
                // A removed row goes at the next turn of the event loop; it is gone already.
                if (!row || row->property("removed").toBool())
                    continue;
                // The controls are found by the object names addUserRow() gave them; renaming one
                // there without changing it here would make findChild() return null. A row left
                // blank is still listed, with two empty strings.
                users.append(QVariantMap{
                    { QStringLiteral("username"), row->findChild<QLineEdit*>(QStringLiteral("username"))->text() },
                    { QStringLiteral("password"), row->findChild<QLineEdit*>(QStringLiteral("password"))->text() } });
            }
            values.insert(field.key, users);
            break;
        }
        case NginxField::Type::Clients: {
            QVariantList clients;
            for (int i = 0; m_clientRows && i < m_clientRows->count(); ++i) {
                QWidget* row = m_clientRows->itemAt(i)->widget();
                if (!row || row->property("removed").toBool())
                    continue;
                // Takes the item's data, "allow" or "deny", not its translated label.
                clients.append(QVariantMap{
                    { QStringLiteral("directive"),
                      row->findChild<QComboBox*>(QStringLiteral("directive"))->currentData() },
                    { QStringLiteral("address"), row->findChild<QLineEdit*>(QStringLiteral("address"))->text() } });
            }
            values.insert(field.key, clients);
            break;
        }
        }
    }
    return values;
}

QString NginxEditor::errorText() const
{
    return m_error->text();
}

void NginxEditor::showError(const QString& message)
{
    m_error->setText(message);
}

// A refusal by the workspace guard comes first, then a range problem, then the text already there.
// m_rangeShown tells a range text from other errors: after 70000 is corrected to 80 the range is
// empty and the line still equals m_rangeShown, so it is cleared, while a failure from the server
// does not match and stays.
void NginxEditor::updateSaveState()
{
    // Called while the controls are made, before there is a button.
    if (!m_save)
        return;
    const std::optional<QString> refused = m_workspace.refusal(m_store.data());
    // A value out of range keeps Save off until it is changed, as a proxy host's port does.
    const QString range = m_collection ? m_collection->rangeProblem(values(), true) : QString();
    m_save->setEnabled(!m_saving && !refused && range.isEmpty());
    QString shown = m_workspace.errorText(m_error->text(), refused);
    if (!refused && !range.isEmpty())
        shown = range;
    else if (!refused && !m_rangeShown.isEmpty() && shown == m_rangeShown)
        shown.clear();
    // Forgotten during a refusal, because the line then no longer belongs to the range check.
    m_rangeShown = refused ? QString() : range;
    if (shown != m_error->text())
        showError(shown);
}

void NginxEditor::save()
{
    // The refusal is asked again at the click, and m_saving keeps a second save from starting
    // while one runs.
    if (m_saving || !m_collection || m_workspace.refusal(m_store.data()))
        return;
    const QVariantMap current = values();
    // A new record is compared with an empty map, not with m_original, which already holds the id
    // and the enabled flag.
    const QString problem = m_collection->problem(current, m_isNew ? QVariantMap() : m_original);
    if (!problem.isEmpty()) {
        showError(problem);
        return;
    }
    showError(QString());
    // Set before updateSaveState(), which reads it to turn Save off.
    m_saving = true;
    updateSaveState();
    QPointer<NginxEditor> self(this);
    // The lambda captures nothing and takes all it needs as parameters, which are kept in the
    // coroutine's frame. Captures would live in the closure, which is destroyed when save()
    // returns while the task may still be waiting. The QPointer lets the task finish after the
    // dialog has been deleted.
    auto run = [](QPointer<NginxEditor> editor, QCoro::Task<> task) -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (const ServiceError& failure) {
            if (editor) {
                // The order matters: m_saving is cleared so that Save can come back, and the
                // message is set last because updateSaveState() may replace or clear the error
                // line.
                editor->m_saving = false;
                editor->updateSaveState();
                editor->showError(failure.message());
            }
            co_return;
        }
        // Only a successful save gets here, as the handler above returns.
        if (editor)
            editor->accept();
    };
    runDetached(run(self, m_collection->saveValues(current, m_isNew, m_isNew ? QVariantMap() : m_original)));
}

} // namespace norvane
