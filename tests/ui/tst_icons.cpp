#include "widgets/icons.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

using namespace norvane;
using namespace Qt::StringLiterals;

namespace {

// Share of pixels that are at least half opaque: a blank pixmap gives 0, a filled square 1.
double coverage(const QImage& image)
{
    if (image.isNull())
        return 0;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    qsizetype opaque = 0;
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(argb.pixel(x, y)) >= 128)
                ++opaque;
    return double(opaque) / double(argb.width() * argb.height());
}

// The colour of the most opaque pixel, which the tint paints at full strength.
QColor inkColor(const QImage& image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    QRgb best = 0;
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(argb.pixel(x, y)) > qAlpha(best))
                best = argb.pixel(x, y);
    return QColor::fromRgb(qRed(best), qGreen(best), qBlue(best));
}

} // namespace

class TestIcons : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void everySymbolRendersWithoutTheme_data();
    void everySymbolRendersWithoutTheme();
    void themeIconIsUsedWhenPresent();
    void adwaitaHasEveryMappedIcon();
    void drawnInPaletteColours_data();
    void drawnInPaletteColours();
    void followsPaletteChange();
    void sharpAtHighDpi();
    void statusSymbolsDifferInShape_data();
    void statusSymbolsDifferInShape();
    void unknownNameGivesNullIcon();
    void applicationIconIsBundled();

private:
    void useTheme(const QString& name);
    void useEmptyTheme() { useTheme(QStringLiteral("norvane-no-such-theme")); }

    QTemporaryDir m_themes;
    QPalette m_palette;
};

void TestIcons::init()
{
    QVERIFY(m_themes.isValid());
    m_palette = QApplication::palette();
    useEmptyTheme();
}

void TestIcons::cleanup()
{
    QApplication::setPalette(m_palette);
}

void TestIcons::useTheme(const QString& name)
{
    // Only the temporary folder is searched, so the machine's installed themes cannot stand in.
    QIcon::setThemeSearchPaths({ m_themes.path() });
    QIcon::setFallbackSearchPaths({ m_themes.path() });
    QIcon::setFallbackThemeName(QStringLiteral("norvane-no-such-theme"));
    QIcon::setThemeName(name);
}

void TestIcons::everySymbolRendersWithoutTheme_data()
{
    QTest::addColumn<QString>("symbol");
    const QStringList names{
        u"server.rack"_s,
        u"network"_s,
        u"checkmark.shield"_s,
        u"clock"_s,
        u"globe"_s,
        u"arrow.clockwise"_s,
        u"plus"_s,
        u"square.and.pencil"_s,
        u"sidebar.right"_s,
        u"checkmark.circle.fill"_s,
        u"checkmark.circle"_s,
        u"minus.circle"_s,
        u"exclamationmark.triangle"_s,
        u"trash"_s,
        u"magnifyingglass"_s,
        u"key"_s,
    };
    for (const QString& name : names)
        QTest::newRow(qPrintable(name)) << name;
    // Whatever else the table knows must render as well.
    for (const QString& name : symbolNames())
        if (!names.contains(name))
            QTest::newRow(qPrintable(name)) << name;
}

void TestIcons::everySymbolRendersWithoutTheme()
{
    QFETCH(QString, symbol);
    QVERIFY(symbolNames().contains(symbol));

    const QIcon icon = symbolIcon(symbol);
    QVERIFY(!icon.isNull());
    QVERIFY2(icon.name().isEmpty(), "no theme is installed, so the bundled icon must be the one used");
    for (const int extent : { 16, 24, 48 }) {
        const QPixmap pixmap = icon.pixmap(QSize(extent, extent));
        QCOMPARE(pixmap.size(), QSize(extent, extent));
        const double inked = coverage(pixmap.toImage());
        // Line art: visibly drawn, yet not a solid block.
        QVERIFY2(inked > 0.04, qPrintable(u"%1 at %2 px is blank"_s.arg(symbol).arg(extent)));
        QVERIFY2(inked < 0.75, qPrintable(u"%1 at %2 px is a solid block"_s.arg(symbol).arg(extent)));
    }
}

void TestIcons::themeIconIsUsedWhenPresent()
{
    // A theme that has "list-add" only, drawn as a filled square so that it cannot pass for the bundled plus.
    const QString actions = m_themes.filePath(u"norvane-test/scalable/actions"_s);
    QVERIFY(QDir().mkpath(actions));
    QFile index(m_themes.filePath(u"norvane-test/index.theme"_s));
    QVERIFY(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=Norvane test\nDirectories=scalable/actions\n\n"
                "[scalable/actions]\nSize=16\nMinSize=8\nMaxSize=512\nType=Scalable\nContext=Actions\n");
    index.close();
    QFile svg(actions + u"/list-add-symbolic.svg"_s);
    QVERIFY(svg.open(QIODevice::WriteOnly));
    svg.write(R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><rect width="16" height="16"/></svg>)");
    svg.close();
    useTheme(u"norvane-test"_s);

    const QIcon themed = symbolIcon(u"plus"_s);
    QCOMPARE(themed.name(), u"list-add-symbolic"_s);
    QVERIFY(coverage(themed.pixmap(24).toImage()) > 0.95);

    // A symbol the theme lacks still comes from the bundle.
    const QIcon bundled = symbolIcon(u"trash"_s);
    QVERIFY(bundled.name().isEmpty());
    const double inked = coverage(bundled.pixmap(24).toImage());
    QVERIFY(inked > 0.04 && inked < 0.75);
}

void TestIcons::adwaitaHasEveryMappedIcon()
{
    // The names are chosen from Adwaita (installed by the setup script); a misspelt one would silently
    // fall back to the bundle, so each must exist there as a scalable file under its exact name. Only the
    // globe is knowingly left to the bundle, Adwaita having none.
    const QStringList bundledUnderAdwaita{ u"globe"_s };
    const QString adwaita = u"/usr/share/icons/Adwaita"_s;
    if (!QFileInfo::exists(adwaita + u"/index.theme"_s))
        QSKIP("Adwaita is not installed");
    QIcon::setThemeSearchPaths({ u"/usr/share/icons"_s });
    QIcon::setThemeName(u"Adwaita"_s);
    for (const QString& symbol : symbolNames()) {
        const QString themeName = symbolIcon(symbol).name();
        if (themeName.isEmpty()) {
            QVERIFY2(bundledUnderAdwaita.contains(symbol), qPrintable(symbol + u" is not in Adwaita"_s));
            continue;
        }
        QDirIterator files(adwaita + u"/scalable"_s, { themeName + u".svg"_s }, QDir::Files,
                           QDirIterator::Subdirectories);
        QVERIFY2(files.hasNext(), qPrintable(symbol + u" -> "_s + themeName));
    }
}

void TestIcons::drawnInPaletteColours_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("overload"); // 0 plain, 1 palette role, 2 fixed colour
    QTest::addColumn<QColor>("expected");

    const QColor text(10, 20, 200), disabled(120, 120, 120), selected(250, 240, 5), placeholder(30, 160, 40),
        red(220, 30, 30);
    QTest::newRow("normal text") << int(QIcon::Normal) << 0 << text;
    QTest::newRow("active text") << int(QIcon::Active) << 0 << text;
    QTest::newRow("disabled text") << int(QIcon::Disabled) << 0 << disabled;
    QTest::newRow("selected text") << int(QIcon::Selected) << 0 << selected;
    QTest::newRow("role") << int(QIcon::Normal) << 1 << placeholder;
    QTest::newRow("role disabled") << int(QIcon::Disabled) << 1 << disabled;
    QTest::newRow("fixed") << int(QIcon::Normal) << 2 << red;
    QTest::newRow("fixed selected") << int(QIcon::Selected) << 2 << selected;
}

void TestIcons::drawnInPaletteColours()
{
    QFETCH(int, mode);
    QFETCH(int, overload);
    QFETCH(QColor, expected);

    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Active, QPalette::WindowText, QColor(10, 20, 200));
    palette.setColor(QPalette::Inactive, QPalette::WindowText, QColor(10, 20, 200));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 120));
    palette.setColor(QPalette::Active, QPalette::HighlightedText, QColor(250, 240, 5));
    palette.setColor(QPalette::Active, QPalette::PlaceholderText, QColor(30, 160, 40));
    QApplication::setPalette(palette);

    const QString name = u"exclamationmark.triangle"_s;
    const QIcon icon = overload == 0 ? symbolIcon(name)
        : overload == 1              ? symbolIcon(name, QPalette::PlaceholderText)
                                     : symbolIcon(name, QColor(220, 30, 30));
    QCOMPARE(inkColor(icon.pixmap(QSize(32, 32), QIcon::Mode(mode)).toImage()), expected);

    // Painting into a widget-like device goes through the same colours.
    QImage canvas(32, 32, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        icon.paint(&painter, canvas.rect(), Qt::AlignCenter, QIcon::Mode(mode));
    }
    QVERIFY(coverage(canvas) > 0.04);
    QCOMPARE(inkColor(canvas), expected);
}

void TestIcons::followsPaletteChange()
{
    // The same icon object must repaint in the new text colour after a switch to a dark palette.
    const QIcon icon = symbolIcon(u"globe"_s);
    QPalette light = QApplication::palette();
    light.setColor(QPalette::Active, QPalette::WindowText, QColor(20, 20, 20));
    QApplication::setPalette(light);
    QCOMPARE(inkColor(icon.pixmap(24).toImage()), QColor(20, 20, 20));

    QPalette dark = light;
    dark.setColor(QPalette::Active, QPalette::WindowText, QColor(235, 235, 235));
    QApplication::setPalette(dark);
    QCOMPARE(inkColor(icon.pixmap(24).toImage()), QColor(235, 235, 235));
}

void TestIcons::sharpAtHighDpi()
{
    // At a device pixel ratio of 2 the SVG is rendered at twice the pixels, not a 1x bitmap blown up.
    const QIcon icon = symbolIcon(u"server.rack"_s);
    const QPixmap doubled = icon.pixmap(QSize(16, 16), 2.0);
    QCOMPARE(doubled.size(), QSize(32, 32));
    QCOMPARE(doubled.devicePixelRatio(), 2.0);
    const QImage native = icon.pixmap(QSize(32, 32), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
    QImage hiDpi = doubled.toImage().convertToFormat(QImage::Format_ARGB32);
    hiDpi.setDevicePixelRatio(1.0);
    QCOMPARE(hiDpi, native);

    const QImage blownUp
        = icon.pixmap(QSize(16, 16), 1.0).toImage().convertToFormat(QImage::Format_ARGB32).scaled(32, 32);
    QVERIFY(blownUp != native);
}

void TestIcons::statusSymbolsDifferInShape_data()
{
    QTest::addColumn<QString>("on");
    QTest::addColumn<QString>("off");
    QTest::newRow("proxy hosts") << u"checkmark.circle.fill"_s << u"minus.circle"_s;
    QTest::newRow("DNS records") << u"checkmark.circle"_s << u"minus.circle"_s;
}

void TestIcons::statusSymbolsDifferInShape()
{
    // Enabled and disabled must be told apart without colour: drawn in one colour, the shapes differ.
    QFETCH(QString, on);
    QFETCH(QString, off);
    const QColor ink(90, 90, 90);
    const QImage a = symbolIcon(on, ink).pixmap(24).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage b = symbolIcon(off, ink).pixmap(24).toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(a.size(), b.size());
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if ((qAlpha(a.pixel(x, y)) >= 128) != (qAlpha(b.pixel(x, y)) >= 128))
                ++differing;
    QVERIFY2(differing >= a.width() * a.height() / 20, qPrintable(QString::number(differing)));
}

void TestIcons::unknownNameGivesNullIcon()
{
    QVERIFY(symbolIcon(u"no.such.symbol"_s).isNull());
    QVERIFY(symbolIcon(QString()).isNull());
}

void TestIcons::applicationIconIsBundled()
{
    const QIcon icon = applicationIcon();
    QVERIFY(!icon.isNull());
    for (const int extent : { 16, 48, 256 }) {
        const QPixmap pixmap = icon.pixmap(QSize(extent, extent));
        QCOMPARE(pixmap.size(), QSize(extent, extent));
        QVERIFY(coverage(pixmap.toImage()) > 0.5);
    }
    // The bundled copy is the installed file itself.
    QFile bundled(u":/icons/org.norvane.Norvane.svg"_s);
    QVERIFY(bundled.open(QIODevice::ReadOnly));
    QVERIFY(bundled.readAll().contains("<svg"));
}

QTEST_MAIN(TestIcons)
#include "tst_icons.moc"
