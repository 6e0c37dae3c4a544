/*
 * Checks how the application's palette follows the desktop's colour scheme, and that the light and
 * dark palettes are readable. For the first part a fake portal is put on the session bus:
 * startPortal() serves it from a second thread, setValue() decides what a read answers, and
 * emitChange() sends change signals, while the code under test runs in the main thread. cleanup()
 * takes the portal down and restores the style's palette after each test, since the palette is
 * shared by the whole process. The remaining tests need no bus and work on palettes passed in as
 * values.
 */
#include "widgets/theme.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusVariant>
#include <QMutex>
#include <QThread>
#include <QtTest>
#include <cmath>

using namespace norvane;
using namespace Qt::StringLiterals;

namespace {

// The fake registers under these names and answers only for this group and key, so they must match
// what followPlatformColorScheme() asks for.
const auto portalService = u"org.freedesktop.portal.Desktop"_s;
const auto portalPath = u"/org/freedesktop/portal/desktop"_s;
const auto appearance = u"org.freedesktop.appearance"_s;
const auto colorSchemeKey = u"color-scheme"_s;

// WCAG contrast ratio of two opaque colours.
double contrast(const QColor& a, const QColor& b)
{
    // Each channel is made linear before it is weighted. The weights add up to 1, so white has
    // luminance 1 and black 0.
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. Black and
    // white give 1.05 / 0.05 = 21, equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Counts the application-wide palette switches while it lives.
struct PaletteChangeCounter : QObject
{
    // No removal is needed: Qt drops an event filter when the filtering object is destroyed.
    PaletteChangeCounter() { qApp->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A filter on the application sees the events of other objects as well, so only those
        // addressed to the application itself are counted.
        if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
            ++changes;
        // The event goes on to its receiver; counting must not change how the palette switch is
        // handled.
        return false;
    }
    int changes = 0;
};

} // namespace

// Stands in for xdg-desktop-portal's Settings interface on the test's private session bus.
class FakePortal : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    // Called from the test's thread while Read() runs in the portal's, hence the lock. Both fields
    // change under one lock, so a read never pairs a new value with an old nesting. An invalid
    // value makes the setting missing.
    void setValue(const QVariant& value, bool nested)
    {
        QMutexLocker lock(&m_mutex);
        m_value = value;
        m_nested = nested;
    }

public Q_SLOTS:
    QDBusVariant Read(const QString& group, const QString& key)
    {
        QMutexLocker lock(&m_mutex);
        if (group != appearance || key != colorSchemeKey || !m_value.isValid()) {
            // Once an error reply is sent, QtDBus does not send the slot's return value, so the
            // empty variant below only satisfies the signature.
            sendErrorReply(u"org.freedesktop.portal.Error.NotFound"_s, u"Requested setting not found"_s);
            return {};
        }
        // The portal's Read answers a variant holding the value's variant; ReadOne-era portals drop one level.
        return m_nested ? QDBusVariant(QVariant::fromValue(QDBusVariant(m_value))) : QDBusVariant(m_value);
    }

Q_SIGNALS:
    // Exported with the object, so emitting it in this process sends a signal over the bus.
    void SettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    QMutex m_mutex;
    QVariant m_value;
    bool m_nested = true;
};

class TestTheme : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void noPortalKeepsStylePalette();
    void readsPortalPreference_data();
    void readsPortalPreference();
    void followsPortalChanges();
    void paletteForScheme_data();
    void paletteForScheme();
    void palettesAreReadable_data();
    void palettesAreReadable();
    void secondaryTextIsOpaqueBlend();

private:
    bool startPortal();
    void stopPortal();
    void emitChange(const QString& group, const QString& key, uint value);

    // The palette found at the start: cleanup() puts it back, and the tests compare with it
    // wherever the style's own palette should stay.
    QPalette m_stylePalette;
    QThread m_portalThread;
    // Null while no portal runs, which is how stopPortal() knows there is nothing to take down.
    // Deleted in the portal's thread, not here.
    FakePortal* m_portal = nullptr;
    const QString m_connectionName = u"norvane-fake-portal"_s;
};

void TestTheme::initTestCase()
{
    m_stylePalette = QApplication::palette();
    // The tests expect a light preference, or none, to leave the style's palette alone, which
    // holds only if that palette is light.
    QVERIFY(!isDark(m_stylePalette));
}

// QTest runs this after every data row, also one that failed or was skipped. The portal goes
// first, so no further signal is sent once the palette is restored.
void TestTheme::cleanup()
{
    stopPortal();
    QApplication::setPalette(m_stylePalette);
}

bool TestTheme::startPortal()
{
    // A connection of its own, served from another thread, so that the application's blocking read is
    // answered over the bus rather than short-circuited inside this process.
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName);
    // False when there is no bus or the name cannot be had; the callers then skip their test.
    if (!bus.isConnected() || !bus.registerService(portalService))
        return false;
    m_portal = new FakePortal;
    m_portal->moveToThread(&m_portalThread);
    m_portalThread.start();
    // QtDBus gives the object a helper child, which has to be made in the object's own thread.
    bool registered = false;
    // Waits until the lambda has run in the portal's thread, so capturing the locals by reference
    // is sound and the result is set before it is returned. From the portal's own thread this call
    // would deadlock.
    QMetaObject::invokeMethod(
        m_portal,
        [&] {
            registered = bus.registerObject(portalPath, m_portal,
                                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
        },
        Qt::BlockingQueuedConnection);
    return registered;
}

void TestTheme::stopPortal()
{
    if (!m_portal)
        return;
    // Looks up the connection startPortal() opened under this name; it does not open a new one.
    QDBusConnection bus(m_connectionName);
    // The object is taken off the bus and deleted in the thread it lives in, so no call can be
    // running in it meanwhile. That thread's event loop is needed for this, so it is stopped last.
    QMetaObject::invokeMethod(
        m_portal,
        [&] {
            bus.unregisterObject(portalPath);
            delete m_portal;
        },
        Qt::BlockingQueuedConnection);
    m_portal = nullptr;
    bus.unregisterService(portalService);
    QDBusConnection::disconnectFromBus(m_connectionName);
    m_portalThread.quit();
    m_portalThread.wait();
}

void TestTheme::emitChange(const QString& group, const QString& key, uint value)
{
    // A copy of the pointer, so that the lambda captures it by value.
    FakePortal* portal = m_portal;
    // Returns once the signal has been emitted, not once the application has received it; callers
    // still have to run the event loop and wait.
    QMetaObject::invokeMethod(
        portal, [=] { Q_EMIT portal->SettingChanged(group, key, QDBusVariant(QVariant(value))); },
        Qt::BlockingQueuedConnection);
}

void TestTheme::noPortalKeepsStylePalette()
{
    // The test needs a bus on which nobody owns the portal's name, which is a different case from
    // having no bus at all.
    if (!QDBusConnection::sessionBus().isConnected())
        QSKIP("no session bus (run through scripts/test)");
    QCOMPARE(followPlatformColorScheme(), ColorScheme::NoPreference);
    QCOMPARE(QApplication::palette(), m_stylePalette);
}

void TestTheme::readsPortalPreference_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("nested");
    QTest::addColumn<ColorScheme>("expected");

    QTest::newRow("dark") << QVariant(1u) << true << ColorScheme::Dark;
    QTest::newRow("light") << QVariant(2u) << true << ColorScheme::Light;
    QTest::newRow("no preference") << QVariant(0u) << true << ColorScheme::NoPreference;
    // The same value as the first row, but wrapped in one variant instead of two.
    QTest::newRow("dark, single variant") << QVariant(1u) << false << ColorScheme::Dark;
    QTest::newRow("unknown number") << QVariant(7u) << true << ColorScheme::NoPreference;
    QTest::newRow("not a number") << QVariant(u"dark"_s) << true << ColorScheme::NoPreference;
    // An invalid QVariant makes the fake answer with its NotFound error.
    QTest::newRow("setting missing") << QVariant() << true << ColorScheme::NoPreference;
}

void TestTheme::readsPortalPreference()
{
    QFETCH(QVariant, value);
    QFETCH(bool, nested);
    QFETCH(ColorScheme, expected);
    if (!startPortal())
        QSKIP("no private session bus to stand in a portal on (run through scripts/test)");
    // Set before the call below, which reads the preference at once.
    m_portal->setValue(value, nested);

    QCOMPARE(followPlatformColorScheme(), expected);
    // Only a wish for dark replaces the palette here, because the style's own is already light.
    QCOMPARE(QApplication::palette(), expected == ColorScheme::Dark ? darkPalette() : m_stylePalette);
}

void TestTheme::followsPortalChanges()
{
    if (!startPortal())
        QSKIP("no private session bus to stand in a portal on (run through scripts/test)");
    // Starts from light, so that the first change to dark can be seen. This stored value stays 2
    // throughout, so the palette turns dark only if the value in the signal itself is used.
    m_portal->setValue(QVariant(2u), true);
    QCOMPARE(followPlatformColorScheme(), ColorScheme::Light);
    QCOMPARE(QApplication::palette(), m_stylePalette);

    // The application's connection learns that the fake portal owns the name from an asynchronous
    // NameOwnerChanged, and until then drops its signals as it would any stranger's. Repeat the first change
    // until it lands; from then on signals arrive in the order sent.
    for (int attempt = 0; attempt < 100 && !isDark(QApplication::palette()); ++attempt) {
        // Sending it again does no harm, as a palette that is already dark stays as it is. The
        // loop gives up after 100 waits of 50 ms, about five seconds.
        emitChange(appearance, colorSchemeKey, 1);
        QTest::qWait(50);
    }
    QVERIFY(isDark(QApplication::palette()));
    QCOMPARE(QApplication::palette(), darkPalette());

    // Other settings, and the same key in another group, must not switch the palette: count the switches
    // on the way back to the style's palette.
    PaletteChangeCounter counter;
    // If this 2 were taken for a colour scheme, the palette would turn light, then dark with the
    // third signal and light again with the fourth: three switches. Ignored as it should be, only
    // the closing 0 switches, and the count is 1.
    emitChange(appearance, u"accent-color"_s, 2);
    emitChange(u"org.gnome.desktop.interface"_s, colorSchemeKey, 2);
    emitChange(appearance, colorSchemeKey, 1);
    emitChange(appearance, colorSchemeKey, 0);
    // The signals arrive through the event loop, so the comparison is retried until the last one
    // has taken effect.
    QTRY_COMPARE(QApplication::palette(), m_stylePalette);
    QCOMPARE(counter.changes, 1);
}

void TestTheme::paletteForScheme_data()
{
    QTest::addColumn<QPalette>("platform");
    QTest::addColumn<ColorScheme>("scheme");
    QTest::addColumn<QPalette>("expected");

    // A desktop's own palette of the asked-for kind is kept; otherwise ours replaces it.
    QPalette ownDark = darkPalette();
    // The odd window colours tell the platform's palettes from ours, so a row can see which of the
    // two came back, while each stays plainly dark or light.
    ownDark.setColor(QPalette::Window, QColor(0x10, 0x20, 0x30));
    QPalette ownLight = lightPalette();
    ownLight.setColor(QPalette::Window, QColor(0xee, 0xff, 0xee));
    QTest::newRow("light platform, dark wanted") << ownLight << ColorScheme::Dark << darkPalette();
    QTest::newRow("light platform, light wanted") << ownLight << ColorScheme::Light << ownLight;
    QTest::newRow("light platform, no preference") << ownLight << ColorScheme::NoPreference << ownLight;
    QTest::newRow("dark platform, dark wanted") << ownDark << ColorScheme::Dark << ownDark;
    QTest::newRow("dark platform, light wanted") << ownDark << ColorScheme::Light << lightPalette();
    QTest::newRow("dark platform, no preference") << ownDark << ColorScheme::NoPreference << ownDark;
}

void TestTheme::paletteForScheme()
{
    QFETCH(QPalette, platform);
    QFETCH(ColorScheme, scheme);
    QFETCH(QPalette, expected);
    // Qualified because the test method of the same name would hide the function.
    QCOMPARE(norvane::paletteForScheme(scheme, platform), expected);
}

void TestTheme::palettesAreReadable_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << lightPalette() << false;
    QTest::newRow("dark") << darkPalette() << true;
}

void TestTheme::palettesAreReadable()
{
    QFETCH(QPalette, palette);
    QFETCH(bool, dark);
    QCOMPARE(isDark(palette), dark);

    // Normal text needs 4.5:1 against what it is drawn on.
    const struct
    {
        QPalette::ColorRole fg, bg;
    } pairs[] = {
        { QPalette::WindowText, QPalette::Window },
        { QPalette::Text, QPalette::Base },
        { QPalette::Text, QPalette::AlternateBase },
        { QPalette::ButtonText, QPalette::Button },
        { QPalette::HighlightedText, QPalette::Highlight },
        { QPalette::PlaceholderText, QPalette::Base },
        { QPalette::PlaceholderText, QPalette::Window },
        { QPalette::ToolTipText, QPalette::ToolTipBase },
        { QPalette::Link, QPalette::Base },
        { QPalette::Link, QPalette::Window },
    };
    for (const auto& pair : pairs) {
        const double ratio
            = contrast(palette.color(QPalette::Active, pair.fg), palette.color(QPalette::Active, pair.bg));
        // The message gives the roles as numbers of QPalette::ColorRole, since the loop has no
        // names for them.
        QVERIFY2(ratio >= 4.5, qPrintable(u"roles %1 on %2: %3:1"_s.arg(int(pair.fg)).arg(int(pair.bg)).arg(ratio)));
    }
    const QColor window = palette.color(QPalette::Window);
    QVERIFY(contrast(secondaryTextColor(palette), window) >= 4.5);
    QVERIFY(contrast(errorTextColor(palette), window) >= 4.5);
    QVERIFY(contrast(errorTextColor(palette), palette.color(QPalette::Base)) >= 4.5);

    // Secondary and disabled text must still look different from normal text.
    QVERIFY(contrast(secondaryTextColor(palette), palette.color(QPalette::WindowText)) >= 1.5);
    const QColor disabled = palette.color(QPalette::Disabled, QPalette::WindowText);
    QVERIFY(contrast(disabled, palette.color(QPalette::WindowText)) >= 1.5);
    // Disabled text is held to a lower limit than the 4.5 of normal text, measured against the
    // disabled window colour.
    QVERIFY(contrast(disabled, palette.color(QPalette::Disabled, QPalette::Window)) >= 2.0);
    // Alternating rows are visible but quiet.
    const double rows = contrast(palette.color(QPalette::Base), palette.color(QPalette::AlternateBase));
    // A ratio of 1 would mean identical rows.
    QVERIFY(rows > 1.01 && rows < 1.3);
}

void TestTheme::secondaryTextIsOpaqueBlend()
{
    // Qt's own default placeholder is the text colour at half alpha; the helper flattens it onto the window.
    QPalette palette = lightPalette();
    QColor translucent(0, 0, 0);
    // Alpha 128 of 255 over white leaves 255 * (1 - 128 / 255) = 127 in each channel; the check
    // below allows 1 either way for rounding.
    translucent.setAlpha(128);
    palette.setColor(QPalette::PlaceholderText, translucent);
    palette.setColor(QPalette::Window, QColor(255, 255, 255));
    const QColor blended = secondaryTextColor(palette);
    QCOMPARE(blended.alpha(), 255);
    QVERIFY(qAbs(blended.red() - 127) <= 1);
    QCOMPARE(blended.red(), blended.blue());

    // The dark palette's placeholder colour must come back unchanged, with nothing blended into
    // it.
    QCOMPARE(secondaryTextColor(darkPalette()), darkPalette().color(QPalette::PlaceholderText));
}

QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
