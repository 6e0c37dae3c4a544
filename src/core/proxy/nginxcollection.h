#pragma once

#include "proxy/nginxfield.h"
#include "proxy/nginxkinds.h"
#include "proxy/proxytransport.h"
#include "proxy/serverauditlog.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

namespace norvane {

class ProxyStore;

// One list of the proxy manager's other objects (redirection hosts, streams, 404 hosts, access lists), kept
// for its ProxyStore: the demo samples until a server is connected, then the server's. Its requests go
// through the store's own, with the store's address, token and session, so the transport's rules hold for
// them too; its changes land in the store's activity, error and demo settings.
//
// The interface here is the kind-free one that the list page, table model and editor frame use: a record is
// a map of values named by fields().
class NginxCollectionBase : public QObject
{
    Q_OBJECT

public:
    enum class Kind
    {
        RedirectionHosts,
        Streams,
        DeadHosts,
        AccessLists,
    };

    virtual Kind kind() const = 0;
    virtual QString title() const = 0;
    virtual const QList<NginxField>& fields() const = 0;
    virtual bool canToggle() const = 0;
    virtual qsizetype size() const = 0;
    // The record's values, with nginx's verdict under nginxOnlineKey and nginxErrorKey where the server gave one.
    virtual QVariantMap valuesAt(qsizetype row) const = 0;
    virtual QString nameAt(qsizetype row) const = 0;
    // Always true for a kind that cannot be switched off.
    virtual bool enabledAt(qsizetype row) const = 0;
    // The values of a new record.
    virtual QVariantMap blankValues() const = 0;
    // What keeps these values from being saved, as a sentence, or empty; original is empty for a new record.
    virtual QString problem(const QVariantMap& values, const QVariantMap& original) const = 0;
    virtual QString actionTitle(NginxAction action) const = 0;
    // A value outside its field's range, as the server may send one: such a record is shown as invalid and is
    // not saved as it is. sentOnly leaves out the fields the client never sends. Empty when there is none.
    QString rangeProblem(const QVariantMap& values, bool sentOnly = false) const;

    static const QString nginxOnlineKey;
    static const QString nginxErrorKey;
    // Enabled, but nginx refused its configuration: the server serves it no more.
    static bool isOffline(const QVariantMap& values);

    // Demo branch locally, else on the server. save() throws ServiceError; the others report to the store's
    // error(). original is the record as the editor opened it: only what differs from it is sent.
    virtual QCoro::Task<> saveValues(QVariantMap values, bool isNew, QVariantMap original = {}) = 0;
    virtual QCoro::Task<> toggleValues(QVariantMap values) = 0;
    virtual QCoro::Task<> deleteValues(QVariantMap values) = 0;

    int indexOf(qint64 id) const;

Q_SIGNALS:
    void itemsChanged();

protected:
    explicit NginxCollectionBase(ProxyStore& store);

    // What the collections reach of their store.
    QCoro::Task<QByteArray> request(QString path, QByteArray method, std::optional<QJsonObject> body);
    // The body of a list, as the store asks for its own lists: up to maxListBytes, perhaps compressed, for
    // ProxyTransport::decodeOnWorker().
    QCoro::Task<QByteArray> requestList(QString path);
    // nginx's verdict on the record at path (id), read back from the server (ProxyStore::readBack()); none
    // when it is not known.
    QCoro::Task<std::optional<NginxVerdict>> readVerdict(QString path, qint64 id);
    // Whether the record at path is gone from the server, by the refusal of a change to it: see
    // ProxyStore::isGone().
    QCoro::Task<bool> isGone(ServerRefusal refusal, QString path, qint64 id);
    // The store's commit rule for an enable, disable or delete: see ProxyStore::commitChange().
    QCoro::Task<ProxyTransport::ChangeOutcome> commitChange(QString path, QString recordPath, qint64 id,
                                                            std::optional<bool> enabled, QString goneMessage,
                                                            bool readFirst = false);
    bool isDemo() const;
    std::weak_ptr<const bool> storeLifetime() const;
    void addActivity(const QString& title, const QString& detail);
    void writeDemo(const QString& key, const QVariant& value);
    void setStoreError(const QString& error);
    void setStoreMultilineError(const QString& error);
    // The demo value under key as the file holds it at start; a change another process makes to it is then seen.
    QVariant openDemo(const QString& key);
    // The store's reading of a demo list, Store::readDemoList().
    bool readDemoList(const QString& key, const QVariant& stored, const QString& message,
                      const std::function<void(const QJsonObject&)>& readEntry);
    // The demo value under key when another process changed it since it was read or written here.
    std::optional<QVariant> demoChangedElsewhere(const QString& key);
    static QString changedElsewhereMessage();
    // The values with the record's verdict, if the server gave one.
    QVariantMap withVerdict(QVariantMap values) const;

    ProxyStore& m_store;
    // nginx's verdict by record id, for the kinds whose records carry one.
    QHash<qint64, NginxVerdict> m_verdicts;
};

// A kind's list: T is RedirectionHost, ProxyStream, DeadHost or AccessList.
template <typename T> class NginxCollection : public NginxCollectionBase
{
public:
    // What one load of the list gave: the records, or the sentence saying why there are none.
    struct Loaded
    {
        std::optional<QList<T>> items;
        QHash<qint64, NginxVerdict> verdicts;
        QString error;
    };

    NginxCollection(Kind kind, ProxyStore& store);

    const QList<T>& items() const { return m_items; }

    // Throws. original: the record as the editor opened it; without one, as the list holds it.
    QCoro::Task<> save(T record, bool isNew, std::optional<T> original = std::nullopt);
    QCoro::Task<> toggle(T record);
    QCoro::Task<> deleteRecord(T record);

    // Starts loading the list from the server; changes made meanwhile are applied again to what arrives.
    QCoro::Task<Loaded> load();
    // Shows a load's records and returns why a failed one failed (empty on success). A failed load leaves the
    // list as it was, or empty when clear (a first load from a newly connected server, where the old list is
    // another's).
    QString apply(Loaded loaded, bool clear);

    static QList<T> fromWire(const QByteArray& bytes);
    // The list with nginx's verdicts.
    static Loaded decodeWire(const QByteArray& bytes);
    // The settings form, all or nothing (the demo workspace keeps what reads of it through Store::readDemoList).
    static QList<T> fromSettings(const QByteArray& bytes);
    static QByteArray toSettings(const QList<T>& items);

    Kind kind() const override { return m_kind; }
    QString title() const override { return T::pluralTitle(); }
    const QList<NginxField>& fields() const override { return T::fields(); }
    bool canToggle() const override { return T::canToggle; }
    qsizetype size() const override { return m_items.size(); }
    QVariantMap valuesAt(qsizetype row) const override { return withVerdict(m_items.at(row).toValues()); }
    QString nameAt(qsizetype row) const override { return m_items.at(row).displayName(); }
    bool enabledAt(qsizetype row) const override;
    QVariantMap blankValues() const override { return T().toValues(); }
    QString problem(const QVariantMap& values, const QVariantMap& original) const override;
    QString actionTitle(NginxAction action) const override { return T::actionTitle(action); }
    QCoro::Task<> saveValues(QVariantMap values, bool isNew, QVariantMap original = {}) override;
    QCoro::Task<> toggleValues(QVariantMap values) override;
    QCoro::Task<> deleteValues(QVariantMap values) override;

private:
    struct Change
    {
        enum class Type
        {
            Saved,
            Enabled,
            Deleted,
        };
        Type type;
        T record;
        // Saved: nginx's verdict on it, when the server gave one.
        std::optional<NginxVerdict> verdict = std::nullopt;
    };
    static void applyChange(QList<T>& items, QHash<qint64, NginxVerdict>& verdicts, const Change& change);
    // Shows the change, also on top of a list loading meanwhile.
    void take(Change change);
    void commit(Change change, const QString& title, const QString& detail);
    // What an enable (enabled true), disable or delete (none) of record came to: on a server, by the store's
    // commit rule, a record another client deleted leaving the list; in the demo, made unless another process
    // changed the list.
    QCoro::Task<ProxyTransport::ChangeOutcome> change(T record, QString path, std::optional<bool> enabled);
    // The stored demo list's readable entries, or the samples when there is none or it is no list.
    QList<T> readDemoItems(const QVariant& stored);
    // Another process changed the stored demo list: it is shown instead, and the change at hand is not made.
    bool reloadIfChangedElsewhere();
    QString recordPath(const T& record) const { return T::apiPath() + u'/' + QString::number(record.id); }

    Kind m_kind;
    QList<T> m_items;
    // Changes made while a load is under way, to be applied again on top of the loaded list.
    std::optional<QList<Change>> m_changesDuringLoad;
};

// The four lists a ProxyStore holds beside its hosts and certificates.
class ProxyKinds
{
public:
    explicit ProxyKinds(ProxyStore& store);

    NginxCollection<RedirectionHost> redirectionHosts;
    NginxCollection<ProxyStream> streams;
    NginxCollection<DeadHost> deadHosts;
    NginxCollection<AccessList> accessLists;
    // The server's audit log, beside the lists.
    ServerAuditLog auditLog;

    QList<NginxCollectionBase*> all();

    struct Loaded
    {
        NginxCollection<RedirectionHost>::Loaded redirectionHosts;
        NginxCollection<ProxyStream>::Loaded streams;
        NginxCollection<DeadHost>::Loaded deadHosts;
        NginxCollection<AccessList>::Loaded accessLists;
    };
    // The four requests go out together; with reloadLog, the audit log reloads beside them once it has been
    // asked for.
    QCoro::Task<Loaded> load(bool reloadLog = false);
    // Shows what loaded; the lists that failed keep what they showed (or none, when clear). Their failures
    // are returned as one text for the store's alert, empty when all loaded: one sentence per reason, and
    // none for a reason the alert already gives (a refused session fails every list the same way).
    QString apply(Loaded loaded, bool clear, const QString& shownError);
};

} // namespace norvane
