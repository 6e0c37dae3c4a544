/*
 * Keeps the lists of redirection hosts, streams, 404 hosts and access lists in step with the
 * server, or with the saved demo data. The base class passes requests, demo storage and errors on
 * to ProxyStore, while the template handles one record type by its field table. Changes are sent
 * first and then reach the list through commit() or take(). load() and apply() form a pair:
 * changes made between them are noted and replayed on the loaded list. The store may go during a
 * co_await, so its lifetime is checked before members are used again.
 */
#include "proxy/nginxcollection.h"

#include "common/demoid.h"
#include "common/json.h"
#include "common/serviceerror.h"
#include "proxy/listdecoding.h"
#include "proxy/proxystore.h"

#include <QCoreApplication>
#include <QLocale>

namespace norvane {

namespace {

} // namespace

// ---- The kind-free part ---------------------------------------------------------------------------------

NginxCollectionBase::NginxCollectionBase(ProxyStore& store)
    : m_store(store)
{
}

// Searches by the rows' values, which needs no knowledge of the record type; gives -1 when no row
// has the id.
int NginxCollectionBase::indexOf(qint64 id) const
{
    for (qsizetype row = 0; row < size(); ++row)
        if (valuesAt(row).value(QStringLiteral("id")).toLongLong() == id)
            return int(row);
    return -1;
}

// Returns the first field's problem, or an empty text when there is none. A field missing from the
// values is judged by its default, and sentOnly passes over read-only fields.
QString NginxCollectionBase::rangeProblem(const QVariantMap& values, bool sentOnly) const
{
    for (const NginxField& field : fields()) {
        if (sentOnly && field.readOnly)
            continue;
        const QString problem = field.problem(values.value(field.key, field.defaultValue));
        if (!problem.isEmpty())
            return problem;
    }
    return {};
}

QCoro::Task<QByteArray> NginxCollectionBase::request(QString path, QByteArray method, std::optional<QJsonObject> body)
{
    return m_store.request(std::move(path), std::move(method), std::move(body), true);
}

QCoro::Task<QByteArray> NginxCollectionBase::requestList(QString path)
{
    return m_store.call(std::move(path), "GET", std::nullopt, true);
}

QCoro::Task<std::optional<NginxVerdict>> NginxCollectionBase::readVerdict(QString path, qint64 id)
{
    const ProxyStore::Reading reading = co_await m_store.readBack(std::move(path), id);
    // Not known, or gone: the record is shown as the create left it.
    if (reading.state != ProxyStore::Reading::State::present)
        co_return std::nullopt;
    co_return readNginxVerdict(reading.object);
}

const QString NginxCollectionBase::nginxOnlineKey = QStringLiteral("nginxOnline");
const QString NginxCollectionBase::nginxErrorKey = QStringLiteral("nginxError");

// Both values count as true when missing, so a record without a verdict is not offline, and
// neither is a disabled one, whatever its verdict says.
bool NginxCollectionBase::isOffline(const QVariantMap& values)
{
    return values.value(QStringLiteral("enabled"), true).toBool() && !values.value(nginxOnlineKey, true).toBool();
}

// A record whose verdict is not known gets neither key, which isOffline() then reads as online.
QVariantMap NginxCollectionBase::withVerdict(QVariantMap values) const
{
    const auto it = m_verdicts.constFind(values.value(QStringLiteral("id")).toLongLong());
    if (it != m_verdicts.constEnd()) {
        values.insert(nginxOnlineKey, it->online);
        values.insert(nginxErrorKey, it->error);
    }
    return values;
}

QCoro::Task<bool> NginxCollectionBase::isGone(ServerRefusal refusal, QString path, qint64 id)
{
    return m_store.isGone(std::move(refusal), std::move(path), id);
}

QCoro::Task<ProxyTransport::ChangeOutcome> NginxCollectionBase::commitChange(QString path, QString recordPath,
                                                                             qint64 id, std::optional<bool> enabled,
                                                                             QString goneMessage, bool readFirst)
{
    return m_store.commitChange(std::move(path), std::move(recordPath), id, enabled, std::move(goneMessage), readFirst);
}

bool NginxCollectionBase::isDemo() const
{
    return m_store.isDemo();
}

// Coroutines take a copy before their first co_await and ask that copy afterwards; asking through
// this object would already use memory that may be gone.
std::weak_ptr<const bool> NginxCollectionBase::storeLifetime() const
{
    return m_store.m_lifetime;
}

void NginxCollectionBase::addActivity(const QString& title, const QString& detail)
{
    m_store.addActivity(title, detail);
}

void NginxCollectionBase::writeDemo(const QString& key, const QVariant& value)
{
    m_store.writeDemo(key, value);
}

void NginxCollectionBase::setStoreError(const QString& error)
{
    m_store.setError(error);
}

void NginxCollectionBase::setStoreMultilineError(const QString& error)
{
    m_store.setMultilineError(error);
}

// Without settings the value is an invalid QVariant, and the store is told of that reading too.
QVariant NginxCollectionBase::openDemo(const QString& key)
{
    const QVariant stored = m_store.settings() ? m_store.settings()->value(key) : QVariant();
    m_store.noteDemoRead(key, stored);
    return stored;
}

bool NginxCollectionBase::readDemoList(const QString& key, const QVariant& stored, const QString& message,
                                       const std::function<void(const QJsonObject&)>& readEntry)
{
    return m_store.readDemoList(key, stored, message, readEntry);
}

std::optional<QVariant> NginxCollectionBase::demoChangedElsewhere(const QString& key)
{
    return m_store.demoChangedElsewhere(key);
}

QString NginxCollectionBase::changedElsewhereMessage()
{
    return QCoreApplication::translate(
        "norvane::NginxCollection",
        "Another Norvane changed the saved demo data; it has been reloaded. Make your change again.");
}

// ---- One kind -------------------------------------------------------------------------------------------

template <typename T>
NginxCollection<T>::NginxCollection(Kind kind, ProxyStore& store)
    : NginxCollectionBase(store)
    , m_kind(kind)
    , m_items(T::examples())
{
    m_items = readDemoItems(openDemo(T::demoKey()));
}

// Collects the entries in a new list, so that when readDemoList() returns false, whatever was read
// up to then is dropped in favour of the examples.
template <typename T> QList<T> NginxCollection<T>::readDemoItems(const QVariant& stored)
{
    //: %1 is the kind's name as in the sidebar, %2 the path of the copy.
    const QString message = QCoreApplication::translate("norvane::NginxCollection",
                                                        "Your saved demo %1 could not be read; a copy was kept in %2.");
    QList<T> items;
    // The copy's path is filled in when it is made, as the lowest place marker left.
    if (!readDemoList(T::demoKey(), stored, message.arg(T::pluralTitle(), QStringLiteral("%1")),
                      [&items](const QJsonObject& entry) {
                          items.append(T::fromValues(NginxCodec::read(entry, T::fields(), KeyForm::PropertyNames)));
                      }))
        return T::examples(); // as on a first run
    return items;
}

// True means that the list was just replaced by another process's data, so the caller must give up
// its own change instead of writing over it. Outside a demo workspace it does nothing and returns
// false.
template <typename T> bool NginxCollection<T>::reloadIfChangedElsewhere()
{
    if (!isDemo())
        return false;
    const std::optional<QVariant> changed = demoChangedElsewhere(T::demoKey());
    if (!changed)
        return false;
    m_items = readDemoItems(*changed);
    Q_EMIT itemsChanged();
    return true;
}

template <typename T> QList<T> NginxCollection<T>::fromWire(const QByteArray& bytes)
{
    // decodeWire() fills in items whenever it returns, so the optional can be read without a
    // check.
    return *decodeWire(bytes).items;
}

// Runs on a worker thread during load(), so it must use only the bytes and the field table and
// leave the collection's members alone.
template <typename T> typename NginxCollection<T>::Loaded NginxCollection<T>::decodeWire(const QByteArray& bytes)
{
    const QJsonArray array = json::parseArray(bytes);
    QList<T> items;
    QHash<qint64, NginxVerdict> verdicts;
    items.reserve(array.size());
    for (const QJsonValue& element : array) {
        const QJsonObject object = json::requireObject(element, QLatin1StringView("list element"));
        items.append(T::fromValues(NginxCodec::read(object, T::fields(), KeyForm::SnakeCase)));
        // Verdicts are kept beside the records, by record id; a record whose object yields no
        // verdict simply has no entry.
        if constexpr (T::hasNginxVerdict)
            if (const std::optional<NginxVerdict> verdict = readNginxVerdict(object))
                verdicts.insert(items.last().id, *verdict);
    }
    return { std::move(items), std::move(verdicts), QString() };
}

// Reads what toSettings() writes: the keys are property names, not the server's snake case, and
// there are no verdicts.
template <typename T> QList<T> NginxCollection<T>::fromSettings(const QByteArray& bytes)
{
    const QJsonArray array = json::parseArray(bytes);
    QList<T> items;
    for (const QJsonValue& element : array) {
        const QJsonObject object = json::requireObject(element, QLatin1StringView("list element"));
        items.append(T::fromValues(NginxCodec::read(object, T::fields(), KeyForm::PropertyNames)));
    }
    return items;
}

template <typename T> QByteArray NginxCollection<T>::toSettings(const QList<T>& items)
{
    QJsonArray array;
    for (const T& item : items)
        array.append(NginxCodec::write(item.toValues(), T::fields(), KeyForm::PropertyNames));
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// A kind that cannot be toggled has no state to read, and its records count as enabled.
template <typename T> bool NginxCollection<T>::enabledAt(qsizetype row) const
{
    if constexpr (T::canToggle)
        return m_items.at(row).enabled;
    else
        return true;
}

// Going through the record type and back first normalises the values. Field ranges are checked
// before the record's own rules, which are given the original only when there is one.
template <typename T> QString NginxCollection<T>::problem(const QVariantMap& values, const QVariantMap& original) const
{
    const T record = T::fromValues(values);
    if (const QString range = rangeProblem(record.toValues(), true); !range.isEmpty())
        return range;
    if (original.isEmpty())
        return record.problem(nullptr);
    const T old = T::fromValues(original);
    return record.problem(&old);
}

// Works on the lists it is given, as take() applies a change to the shown list and apply() replays
// it on a loaded one. A replay may meet a list that already has the change: a saved record with id
// 7 replaces the 7 found there or is appended if there is none, and deleting a missing record does
// nothing.
template <typename T>
void NginxCollection<T>::applyChange(QList<T>& items, QHash<qint64, NginxVerdict>& verdicts, const Change& change)
{
    const qint64 id = change.record.id;
    auto it = std::find_if(items.begin(), items.end(), [id](const T& item) { return item.id == id; });
    switch (change.type) {
    case Change::Type::Saved:
        if (it != items.end())
            *it = change.record;
        else
            items.append(change.record);
        // A save that brings no verdict leaves the one known before in place.
        if (change.verdict)
            verdicts.insert(id, *change.verdict);
        break;
    // Copies only the flag, so the other fields stay as the list has them; a record no longer
    // listed is not brought back.
    case Change::Type::Enabled:
        if constexpr (T::canToggle)
            if (it != items.end())
                it->enabled = change.record.enabled;
        break;
    case Change::Type::Deleted:
        if (it != items.end())
            items.erase(it);
        verdicts.remove(id);
        break;
    }
}

template <typename T> void NginxCollection<T>::take(Change change)
{
    applyChange(m_items, m_verdicts, change);
    // The list of changes exists only from load() to apply(). The change is moved into it last,
    // after it has been applied.
    if (m_changesDuringLoad)
        m_changesDuringLoad->append(std::move(change));
    Q_EMIT itemsChanged();
}

// For changes made by this user: besides updating the list it adds an activity and, in a demo
// workspace, saves the list. take() must come first, as the saved text is made from m_items.
// Changes found to be another client's go through take() alone.
template <typename T> void NginxCollection<T>::commit(Change change, const QString& title, const QString& detail)
{
    take(std::move(change));
    addActivity(title, detail);
    if (isDemo())
        writeDemo(T::demoKey(), toSettings(m_items));
}

template <typename T> QCoro::Task<> NginxCollection<T>::save(T record, bool isNew, std::optional<T> original)
{
    // Through the values and back: names trimmed, blanks and repeats dropped, as the editor's would be.
    record = T::fromValues(record.toValues());
    // Such a problem stops only a new record; an existing one that already breaks a rule can still
    // be edited.
    const QString problemText = record.problem(nullptr);
    if (isNew && !problemText.isEmpty())
        throw ServiceError(problemText);
    // Nor is a value the server itself would refuse sent back, changed or not.
    if (const QString range = rangeProblem(record.toValues(), true); !range.isEmpty())
        throw ServiceError(range);
    const QString title = T::actionTitle(isNew ? NginxAction::Created : NginxAction::Updated);
    // Stays empty for a new record, and for one that is no longer in the list.
    QVariantMap stored;
    if (!isNew)
        for (const T& item : std::as_const(m_items))
            if (item.id == record.id)
                stored = item.toValues();
    // Only what the user changed goes out: an update carries every field it names onto the server, so a field
    // sent unchanged from an old copy would undo another client's change of it.
    const QVariantMap opened = original ? T::fromValues(original->toValues()).toValues() : stored;
    // The comparison starts from the record as the editor opened it, or from the listed one when
    // the caller gave no original.
    const QVariantMap edited = record.toValues();
    const QJsonObject changed
        = isNew || opened.isEmpty() ? QJsonObject() : NginxCodec::changes(opened, edited, T::fields());
    // An update that changes nothing ends here, without a request, an activity or a signal.
    if (!isNew && !opened.isEmpty() && changed.isEmpty())
        co_return;
    if (isDemo()) {
        // The editor stays open with the message, over the list as the other process left it.
        if (reloadIfChangedElsewhere())
            throw ServiceError(changedElsewhereMessage());
        // There is no server to give out an id, so one is chosen from the list.
        if (isNew)
            record.id = nextDemoId(m_items);
        // As on a server: the changed fields go onto the stored record.
        if (!changed.isEmpty() && !stored.isEmpty()) {
            // Suppose the editor opened a record with A=1 and B=1, the list now has A=1 and B=2,
            // and the user set A to 5. Only A is in changed, so the result is A=5 and B=2, and the
            // newer B survives.
            QVariantMap merged = stored;
            // changed is keyed by the wire name, the value maps by the property name, so the field
            // table has to translate between them.
            for (const NginxField& field : T::fields())
                if (changed.contains(field.wireKey()))
                    merged.insert(field.key, edited.value(field.key));
            record = T::fromValues(merged);
        }
        // A demo workspace keeps no secret: typed passwords go nowhere.
        T kept
            = T::fromValues(NginxCodec::read(NginxCodec::write(record.toValues(), T::fields(), KeyForm::PropertyNames),
                                             T::fields(), KeyForm::PropertyNames));
        // Taken before kept is moved from in the next line.
        const QString detail = kept.displayName();
        commit(Change{ Change::Type::Saved, std::move(kept), std::nullopt }, title, detail);
        co_return;
    }
    const std::weak_ptr<const bool> self = storeLifetime();
    // Without a copy to compare with, the whole record; a server that holds a certificate for a stream is then
    // told when it is to have none.
    const QJsonObject body = isNew || opened.isEmpty() ? NginxCodec::payload(edited, T::fields(), stored) : changed;
    QByteArray answer;
    // Carried out of the handler because C++ allows no co_await inside a catch block, and asking
    // whether the record is gone needs one.
    std::optional<ServerRefusal> refusal;
    if (isNew) {
        answer = co_await request(T::apiPath(), "POST", body);
    } else {
        // Only an update can find its record gone; a refused create goes straight to the caller.
        try {
            answer = co_await request(recordPath(record), "PUT", body);
        } catch (const ServerRefusal& refused) {
            refusal = refused;
        }
    }
    if (refusal) {
        if (self.expired())
            throw *refusal;
        // The editor stays open with the message, so that nothing typed in it is lost.
        const bool gone = co_await isGone(*refusal, recordPath(record), record.id);
        // Checked again because isGone() was awaited in between. A record that is gone leaves the
        // list at once, without an activity, since this user did not delete it.
        if (gone && !self.expired()) {
            take(Change{ Change::Type::Deleted, record, std::nullopt });
            throw ServiceError(T::goneMessage());
        }
        throw *refusal;
    }
    if (self.expired())
        co_return;
    // What the server answers is what the list shows; its answer may leave out the users and rules, which
    // then are those that were sent (without their passwords).
    QJsonObject object = json::parseObject(answer);
    // Made from the whole edited record rather than from the changes, so that a short answer to a
    // small update still gives a full record. The id is never filled in from here; it has to come
    // from the answer.
    const QJsonObject sent = NginxCodec::write(edited, T::fields(), KeyForm::SnakeCase);
    for (auto it = sent.begin(); it != sent.end(); ++it)
        if (!object.contains(it.key()) && it.key() != QLatin1StringView("id"))
            object.insert(it.key(), it.value());
    T saved = T::fromValues(NginxCodec::read(object, T::fields(), KeyForm::SnakeCase));
    std::optional<NginxVerdict> verdict;
    if constexpr (T::hasNginxVerdict) {
        verdict = readNginxVerdict(object);
        // After a create the record is read back for its verdict, and that replaces whatever the
        // answer held, even by none when the reading fails.
        if (isNew) {
            verdict = co_await readVerdict(recordPath(saved), saved.id);
            if (self.expired())
                co_return;
        }
    }
    // Stays false for a disabled record and when no verdict is known, so neither raises an error
    // below.
    bool offline = false;
    if constexpr (T::canToggle)
        offline = saved.enabled && verdict && !verdict->online;
    // Both texts are taken before saved is moved into the change.
    const QString detail = saved.displayName();
    const QString rejected = verdict ? nginxRejectedMessage(verdict->error) : QString();
    commit(Change{ Change::Type::Saved, std::move(saved), verdict }, title, detail);
    // The change is stored, but nginx serves the record no more: the user needs to know, in nginx's words.
    if (offline)
        setStoreMultilineError(rejected);
}

// Asks for the opposite of the state in the record it is given: one shown as enabled goes to
// "/disable", and the activity is titled to match.
template <typename T> QCoro::Task<> NginxCollection<T>::toggle(T record)
{
    if constexpr (!T::canToggle) {
        co_return;
    } else {
        using Result = ProxyTransport::ChangeOutcome::Result;
        const QString title = T::actionTitle(record.enabled ? NginxAction::Disabled : NginxAction::Enabled);
        const QString path
            = recordPath(record) + (record.enabled ? QStringLiteral("/disable") : QStringLiteral("/enable"));
        const std::weak_ptr<const bool> self = storeLifetime();
        const ProxyTransport::ChangeOutcome outcome = co_await change(record, path, !record.enabled);
        // A record that was gone needs nothing more here, as change() has already taken it out of
        // the list.
        if (self.expired() || (outcome.result != Result::made && outcome.result != Result::refreshed))
            co_return;
        T changed = record;
        // The state comes from the outcome, not from what was asked for, as a refreshed record may
        // differ from both.
        changed.enabled = outcome.enabled;
        // Another client's change is shown, but is not this one's activity.
        if (outcome.result == Result::refreshed) {
            take(Change{ Change::Type::Enabled, std::move(changed) });
            co_return;
        }
        const QString detail = record.displayName();
        commit(Change{ Change::Type::Enabled, std::move(changed) }, title, detail);
    }
}

// The part that toggling and deleting share. enabled is the state wanted, or none for a delete. It
// removes a record found to be gone, but leaves committing a change that was made to the caller.
template <typename T>
QCoro::Task<ProxyTransport::ChangeOutcome> NginxCollection<T>::change(T record, QString path,
                                                                      std::optional<bool> enabled)
{
    using Result = ProxyTransport::ChangeOutcome::Result;
    if (isDemo()) {
        // In a demo nothing is sent: the change counts as made and the caller commits it. If
        // another process changed the data, the reloaded list stays and the user is told instead.
        // A delete has no state to report and does not read the flag, so false merely fills its
        // place.
        if (!reloadIfChangedElsewhere())
            co_return ProxyTransport::ChangeOutcome{ Result::made, enabled.value_or(false) };
        setStoreError(changedElsewhereMessage());
        co_return ProxyTransport::ChangeOutcome{};
    }
    const std::weak_ptr<const bool> self = storeLifetime();
    // A server that does not survive a second disable of a 404 host is not asked for one.
    const bool readFirst
        = std::is_same_v<T, DeadHost> && enabled == false && m_store.serverVersion().diesAtDeadHostDisabledTwice();
    // A delete never reads first, because its empty optional does not compare equal to false.
    const ProxyTransport::ChangeOutcome outcome
        = co_await commitChange(std::move(path), recordPath(record), record.id, enabled, T::goneMessage(), readFirst);
    // A store gone meanwhile took the collection with it: nothing more is done.
    if (self.expired())
        co_return ProxyTransport::ChangeOutcome{};
    // Taken without an activity, as someone else deleted the record.
    if (outcome.result == Result::gone)
        take(Change{ Change::Type::Deleted, record });
    co_return outcome;
}

template <typename T> QCoro::Task<> NginxCollection<T>::deleteRecord(T record)
{
    const std::weak_ptr<const bool> self = storeLifetime();
    const ProxyTransport::ChangeOutcome outcome = co_await change(record, recordPath(record), std::nullopt);
    // Only a delete that was made goes on to be logged; a record already gone was removed in
    // change().
    if (self.expired() || outcome.result != ProxyTransport::ChangeOutcome::Result::made)
        co_return;
    const QString detail = record.displayName();
    commit(Change{ Change::Type::Deleted, record }, T::actionTitle(NginxAction::Deleted), detail);
}

template <typename T> QCoro::Task<> NginxCollection<T>::saveValues(QVariantMap values, bool isNew, QVariantMap original)
{
    // Left empty when there is no original, which makes save() compare with the listed record
    // instead.
    std::optional<T> opened;
    if (!isNew && !original.isEmpty())
        opened = T::fromValues(original);
    co_await save(T::fromValues(values), isNew, std::move(opened));
}

template <typename T> QCoro::Task<> NginxCollection<T>::toggleValues(QVariantMap values)
{
    co_await toggle(T::fromValues(values));
}

template <typename T> QCoro::Task<> NginxCollection<T>::deleteValues(QVariantMap values)
{
    co_await deleteRecord(T::fromValues(values));
}

template <typename T> QCoro::Task<typename NginxCollection<T>::Loaded> NginxCollection<T>::load()
{
    // From here until apply() take() notes each change, because the server may have put its list
    // together before that change was made. A load() must therefore be followed by apply(), which
    // ends the noting.
    m_changesDuringLoad.emplace();
    // The field table is built here, on the main thread, before a worker reads the list by it.
    [[maybe_unused]] const QList<NginxField>& fields = T::fields();
    Loaded loaded;
    try {
        QByteArray bytes = co_await requestList(T::listPath());
        // Decoded on a worker, as the store's own lists are; this touches nothing of the collection after.
        loaded = co_await ProxyTransport::decodeOnWorker(std::move(bytes), &NginxCollection<T>::decodeWire);
    } catch (const std::exception& failure) {
        // Kept as text instead of thrown, so that one list's failure does not keep
        // ProxyKinds::load() from awaiting the others. items stays empty and marks the failure for
        // apply().
        loaded.error = failureText(failure);
    }
    co_return loaded;
}

// Returns an empty text on success, otherwise the reason for the failure.
template <typename T> QString NginxCollection<T>::apply(Loaded loaded, bool clear)
{
    // Taken out first, so that the noting ends on the failure path too.
    const std::optional<QList<Change>> changes = std::exchange(m_changesDuringLoad, std::nullopt);
    if (!loaded.items) {
        // After a failed load the old list stays on show unless clear is set.
        if (clear && !m_items.isEmpty()) {
            m_items.clear();
            m_verdicts.clear();
            Q_EMIT itemsChanged();
        }
        return loaded.error.isEmpty()
            ? QCoreApplication::translate("norvane::ProxyKinds", "The server's answer could not be read.")
            : loaded.error;
    }
    QList<T> items = std::move(*loaded.items);
    QHash<qint64, NginxVerdict> verdicts = std::move(loaded.verdicts);
    // Replayed in the order they were made, so a record saved and then deleted during the load
    // ends up deleted.
    if (changes)
        for (const Change& change : *changes)
            applyChange(items, verdicts, change);
    m_items = std::move(items);
    m_verdicts = std::move(verdicts);
    Q_EMIT itemsChanged();
    return {};
}

// The member templates are defined here and not in the header, so a new kind needs its own line or
// its users will not link.
template class NginxCollection<RedirectionHost>;
template class NginxCollection<ProxyStream>;
template class NginxCollection<DeadHost>;
template class NginxCollection<AccessList>;

// ---- The four lists -------------------------------------------------------------------------------------

ProxyKinds::ProxyKinds(ProxyStore& store)
    : redirectionHosts(NginxCollectionBase::Kind::RedirectionHosts, store)
    , streams(NginxCollectionBase::Kind::Streams, store)
    , deadHosts(NginxCollectionBase::Kind::DeadHosts, store)
    , accessLists(NginxCollectionBase::Kind::AccessLists, store)
    , auditLog(store)
{
}

// The pointers lead to members of this object and are valid only as long as it is.
QList<NginxCollectionBase*> ProxyKinds::all()
{
    return { &redirectionHosts, &streams, &deadHosts, &accessLists };
}

QCoro::Task<ProxyKinds::Loaded> ProxyKinds::load(bool reloadLog)
{
    std::optional<QCoro::Task<>> log;
    if (reloadLog && auditLog.isRequested())
        log.emplace(auditLog.load());
    // Tasks start when called: all four requests are out before the first answer is awaited.
    auto redirections = redirectionHosts.load();
    auto streamList = streams.load();
    auto deadList = deadHosts.load();
    auto accessList = accessLists.load();
    Loaded loaded;
    // The order of awaiting only sets the order of collecting: the requests already run side by
    // side, so the wait is about that of the slowest.
    loaded.redirectionHosts = co_await std::move(redirections);
    loaded.streams = co_await std::move(streamList);
    loaded.deadHosts = co_await std::move(deadList);
    loaded.accessLists = co_await std::move(accessList);
    if (log)
        co_await std::move(*log);
    co_return loaded;
}

QString ProxyKinds::apply(Loaded loaded, bool clear, const QString& shownError)
{
    if (clear)
        auditLog.reset();
    // All four lists are applied before any message is built, so a failure in one does not hold
    // back the others.
    const std::pair<QString, QString> outcomes[] = {
        { RedirectionHost::pluralTitle(), redirectionHosts.apply(std::move(loaded.redirectionHosts), clear) },
        { ProxyStream::pluralTitle(), streams.apply(std::move(loaded.streams), clear) },
        { DeadHost::pluralTitle(), deadHosts.apply(std::move(loaded.deadHosts), clear) },
        { AccessList::pluralTitle(), accessLists.apply(std::move(loaded.accessLists), clear) },
    };
    QStringList reasons;
    QList<QStringList> titles;
    // Lists that failed for the same reason share a sentence. If Streams and Access Lists both
    // report "Timed out.", the first adds the reason with its title and the second finds it at
    // index 0 and adds only its title. reasons and titles must stay the same length, as they are
    // read by one index below.
    for (const auto& [title, reason] : outcomes) {
        // A reason the caller already shows is not repeated.
        if (reason.isEmpty() || reason == shownError)
            continue;
        const qsizetype at = reasons.indexOf(reason);
        if (at >= 0) {
            titles[at].append(title);
        } else {
            reasons.append(reason);
            titles.append({ title });
        }
    }
    QStringList sentences;
    for (qsizetype i = 0; i < reasons.size(); ++i)
        //: %1 names the lists ("Streams and Access Lists"), %2 says why they failed, a sentence of its own.
        sentences.append(QCoreApplication::translate("norvane::ProxyKinds", "%1 could not be loaded. %2")
                             .arg(QLocale().createSeparatedList(titles.at(i)), reasons.at(i)));
    // Empty when each list loaded or failed only for the reason already shown.
    return sentences.join(u' ');
}

} // namespace norvane
