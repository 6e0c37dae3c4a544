#include "common/store.h"

#include "common/httpsession.h"
#include "common/json.h"
#include "common/serviceerror.h"
#include "common/settings.h"

#include <QFileInfo>
#include <QSettings>

namespace norvane {

Store::BusyScope::BusyScope(Store& store)
    : m_store(&store)
    , m_lifetime(store.m_lifetime)
{
    store.setBusy(true);
}

Store::BusyScope::BusyScope(BusyScope&& other) noexcept
    : m_store(std::exchange(other.m_store, nullptr))
    , m_lifetime(std::move(other.m_lifetime))
{
}

Store::BusyScope::~BusyScope()
{
    if (m_store && !m_lifetime.expired())
        m_store->setBusy(false);
}

Store::ConnectingScope::ConnectingScope(Store& store, const QString& host)
    : m_store(&store)
    , m_lifetime(store.m_lifetime)
    , m_wasConnecting(store.m_isConnecting)
    , m_previousHost(store.m_connectingTo)
{
    store.setConnecting(true, host);
}

Store::ConnectingScope::~ConnectingScope()
{
    if (!m_lifetime.expired())
        m_store->setConnecting(m_wasConnecting, m_previousHost);
}

Store::Store(QSettings* settings, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
{
}

Store::~Store()
{
    endOperations();
}

void Store::setError(const QString& error)
{
    if (m_error == error && !m_errorIsMultiline)
        return;
    m_error = error;
    m_errorIsMultiline = false;
    Q_EMIT errorChanged();
}

void Store::setMultilineError(const QString& error)
{
    if (m_error == error && m_errorIsMultiline)
        return;
    m_error = error;
    m_errorIsMultiline = !error.isEmpty();
    Q_EMIT errorChanged();
}

void Store::setBusy(bool busy)
{
    if (m_isBusy == busy)
        return;
    m_isBusy = busy;
    Q_EMIT isBusyChanged();
}

void Store::setConnecting(bool connecting, const QString& host)
{
    const QString to = connecting ? host : QString();
    if (m_isConnecting == connecting && m_connectingTo == to)
        return;
    m_isConnecting = connecting;
    m_connectingTo = to;
    Q_EMIT connectingChanged();
}

void Store::addActivity(const QString& title, const QString& detail)
{
    m_activity.prepend(ActivityEntry::make(title, detail));
    Q_EMIT activityChanged();
}

void Store::setLastSynced(const QDateTime& when)
{
    m_lastSynced = when;
    Q_EMIT lastSyncedChanged();
}

void Store::leaveDemo()
{
    if (!m_isDemo)
        return;
    m_isDemo = false;
    Q_EMIT isDemoChanged();
}

void Store::writeDemo(const QString& key, const QVariant& value)
{
    if (!m_isDemo || !m_settings)
        return;
    // A read-only or vanished settings file, or one that could be kept no copy of: the change lives on in
    // memory, and the user is told it will not last.
    if (write(key, value))
        m_demoSeen.insert(key, value);
}

bool Store::writeSetting(const QString& key, const QVariant& value)
{
    return m_settings && write(key, value);
}

void Store::noteDemoRead(const QString& key, const QVariant& stored)
{
    m_demoSeen.insert(key, stored);
}

bool Store::readDemoList(const QString& key, const QVariant& stored, const QString& message,
                         const std::function<void(const QJsonObject&)>& readEntry)
{
    noteReadable(key);
    if (!stored.isValid())
        return false;
    QJsonArray entries;
    try {
        // Written as bytes; a text or a list of texts is not what was written.
        if (stored.typeId() != QMetaType::QByteArray)
            throw ServiceError(QString());
        entries = json::parseArray(stored.toByteArray());
    } catch (const ServiceError&) {
        noteDemoLost(key, message);
        return false;
    }
    bool lost = false;
    for (const QJsonValue& entry : std::as_const(entries)) {
        try {
            readEntry(json::requireObject(entry, QLatin1StringView("list element")));
        } catch (const ServiceError&) {
            lost = true;
        }
    }
    if (lost)
        noteDemoLost(key, message);
    return true;
}

void Store::noteDemoLost(const QString& key, const QString& message)
{
    // Should no copy be made now, one is made before the value is written over, or nothing is written.
    noteUnreadable(key, message);
    if (!m_settings || !QFileInfo::exists(m_settings->fileName()))
        return;
    const QString copy = keepUnreadableCopy(*m_settings);
    if (copy.isEmpty())
        return;
    m_unreadable.remove(key);
    if (!m_toldCopies.contains(copy))
        m_toldCopies.append(copy);
    // Each list that lost entries says so; the stores' alerts show one text.
    const QString told = message.arg(copy);
    if (!m_error.contains(told))
        setError(m_error.isEmpty() ? told : m_error + u' ' + told);
}

void Store::noteUnreadable(const QString& key, const QString& message)
{
    m_unreadable.insert(key, message);
}

void Store::noteReadable(const QString& key)
{
    m_unreadable.remove(key);
}

std::optional<QVariant> Store::demoChangedElsewhere(const QString& key)
{
    // A file that cannot be read is kept before it is written; a sync now could write over it first.
    if (!m_isDemo || !m_settings || !reread(*m_settings))
        return std::nullopt;
    const QVariant stored = m_settings->value(key);
    if (stored == m_demoSeen.value(key))
        return std::nullopt;
    m_demoSeen.insert(key, stored);
    return stored;
}

bool Store::write(const QString& key, const QVariant& value)
{
    const std::optional<QString> unreadable
        = m_unreadable.contains(key) ? std::optional(m_unreadable.value(key)) : std::nullopt;
    const SettingsWrite write = writeSettings(*m_settings, { { key, value } }, Flush::now, unreadable.has_value());
    if (write.written)
        m_unreadable.remove(key);
    if (write.lost)
        setError(write.message());
    else if (unreadable && !write.keptCopy.isEmpty())
        setError(unreadable->arg(write.keptCopy));
    // A copy the user was told of when the demo data was read is not told again.
    else if (!write.keptCopy.isEmpty() && !m_toldCopies.contains(write.keptCopy))
        setError(write.message());
    return write.written;
}

void Store::endWithStore(const std::shared_ptr<HttpSession>& session)
{
    std::erase_if(m_sessions, [](const std::weak_ptr<HttpSession>& s) { return s.expired(); });
    m_sessions.push_back(session);
}

void Store::endOperations()
{
    // Aborting a reply resumes its coroutine at once, inside this call: the coroutines see the store as gone
    // before that happens.
    m_lifetime.reset();
    const auto sessions = std::exchange(m_sessions, {});
    for (const std::weak_ptr<HttpSession>& weak : sessions) {
        if (const std::shared_ptr<HttpSession> session = weak.lock())
            session->cancel();
    }
}

} // namespace norvane
