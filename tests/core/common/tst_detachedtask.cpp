// Starting an operation without waiting for it: what the operation still throws reaches the store's error
// text as a sentence instead of the event loop, an empty or foreign failure still says that the request
// failed, and a store that is gone by then is left alone.

#include "common/detachedtask.h"
#include "common/serviceerror.h"

#include <QCoroSignal>
#include <QPointer>
#include <QtTest>
#include <stdexcept>

using namespace norvane;

namespace {

// What an operation reports into: the one member runDetached() uses of a store.
class ErrorSink : public QObject
{
    Q_OBJECT

public:
    void setError(const QString& error) { errors << error; }
    QStringList errors;
};

// Lets the test decide when a started operation goes on.
class Gate : public QObject
{
    Q_OBJECT

Q_SIGNALS:
    void opened();
};

enum class Outcome
{
    Success,
    ServiceFailure,
    EmptyServiceFailure,
    OtherException,
    NoException,
};

// Waits at the gate, marks that it went on, then ends as told.
QCoro::Task<> operation(Gate* gate, Outcome outcome, bool* resumed)
{
    co_await qCoro(gate, &Gate::opened);
    *resumed = true;
    switch (outcome) {
    case Outcome::Success:
        co_return;
    case Outcome::ServiceFailure:
        throw ServiceError(QStringLiteral("The server returned HTTP 500."));
    case Outcome::EmptyServiceFailure:
        throw ServiceError(QString());
    case Outcome::OtherException:
        throw std::runtime_error("disk full");
    case Outcome::NoException:
        throw 42;
    }
}

} // namespace

Q_DECLARE_METATYPE(Outcome)

class DetachedTaskTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void whatATaskThrowsReachesTheStore_data()
    {
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QStringList>("errors");
        const QString general = QStringLiteral("The request failed.");
        QTest::newRow("success") << Outcome::Success << QStringList();
        QTest::newRow("service error") << Outcome::ServiceFailure
                                       << QStringList{ QStringLiteral("The server returned HTTP 500.") };
        QTest::newRow("service error without text") << Outcome::EmptyServiceFailure << QStringList{ general };
        QTest::newRow("other exception") << Outcome::OtherException << QStringList{ QStringLiteral("disk full") };
        QTest::newRow("not an exception class") << Outcome::NoException << QStringList{ general };
    }
    void whatATaskThrowsReachesTheStore()
    {
        QFETCH(Outcome, outcome);
        QFETCH(QStringList, errors);
        ErrorSink sink;
        Gate gate;
        bool resumed = false;
        runDetached(&sink, operation(&gate, outcome, &resumed));
        // Started, not waited for: the caller goes on while the operation waits.
        QVERIFY(!resumed);
        QVERIFY(sink.errors.isEmpty());
        Q_EMIT gate.opened();
        QTRY_VERIFY(resumed);
        QTRY_COMPARE(sink.errors, errors);
    }

    void aStoreGoneByThenIsLeftAlone()
    {
        auto* sink = new ErrorSink;
        QPointer<ErrorSink> watch(sink);
        Gate gate;
        bool resumed = false;
        runDetached(sink, operation(&gate, Outcome::ServiceFailure, &resumed));
        delete sink;
        QVERIFY(!watch);
        Q_EMIT gate.opened();
        QTRY_VERIFY(resumed);
    }

    void aPlainHandlerGetsTheMessage()
    {
        Gate gate;
        bool resumed = false;
        QStringList messages;
        runDetached(operation(&gate, Outcome::OtherException, &resumed),
                    [&messages](const QString& message) { messages << message; });
        Q_EMIT gate.opened();
        QTRY_COMPARE(messages, QStringList{ QStringLiteral("disk full") });
    }
};

QTEST_MAIN(DetachedTaskTest)
#include "tst_detachedtask.moc"
