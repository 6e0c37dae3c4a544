/*
 * Turns the desktop's light/dark preference into the application's palette and derives further
 * text, border and card colours from a palette. The start-up read and the later change signals
 * take the same path: schemeFromValue() decodes the portal's value, and applyColorScheme() picks
 * the start-up palette or one of the two built here. That start-up palette is shared state and has
 * to be captured before the first switch. The colour helpers further down depend only on their
 * arguments, so a caller has to ask again after a palette change.
 */
#include "widgets/theme.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>
#include <algorithm>
#include <cmath>

namespace norvane {

namespace {

const auto portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const auto portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const auto settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const auto appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const auto colorSchemeKey = QStringLiteral("color-scheme");

// A start-up read must not hold up the first window for long when the portal is slow to answer.
constexpr int portalReadTimeoutMs = 500;

// Anything that does not convert to a number, and any number other than 1 or 2, counts as no
// preference. A Read reply holding a variant in a variant around 1 goes through the loop twice and
// gives Dark.
ColorScheme schemeFromValue(QVariant value)
{
    // Settings.Read wraps the value in one more variant than ReadOne does; unwrap however many there are.
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = qvariant_cast<QDBusVariant>(value).variant();
    bool ok = false;
    const uint number = value.toUInt(&ok);
    if (!ok)
        return ColorScheme::NoPreference;
    switch (number) {
    case 1:
        return ColorScheme::Dark;
    case 2:
        return ColorScheme::Light;
    default:
        return ColorScheme::NoPreference;
    }
}

// The palette the application had before any preference was applied: the style's or the desktop's own.
const QPalette& startupPalette()
{
    // Initialised on the first call and never again, so that call has to come before any
    // setPalette(); a later one would record a palette this code had set itself.
    static const QPalette palette = QApplication::palette();
    return palette;
}

// Active and inactive windows get the same colour, so a window does not change its look when it
// loses the focus.
void setColor(QPalette& palette, QPalette::ColorRole role, const QColor& normal, const QColor& disabled)
{
    palette.setColor(QPalette::Active, role, normal);
    palette.setColor(QPalette::Inactive, role, normal);
    palette.setColor(QPalette::Disabled, role, disabled);
}

// For roles that look the same whether the widget is enabled or not.
void setColor(QPalette& palette, QPalette::ColorRole role, const QColor& color)
{
    setColor(palette, role, color, color);
}

} // namespace

// Receives the portal's change signal; QtDBus delivers signals to slots only.
class ColorSchemeWatcher : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

public Q_SLOTS:
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value)
    {
        // The portal sends this signal for its other settings too, so both names have to match.
        // The slot's argument is already one layer of wrapping; schemeFromValue() removes what is
        // left.
        if (group == appearanceNamespace && key == colorSchemeKey)
            applyColorScheme(schemeFromValue(value.variant()));
    }
};

ColorScheme followPlatformColorScheme()
{
    // Called for its side effect: it records the palette before anything below can replace it.
    startupPalette();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return ColorScheme::NoPreference;

    // Subscribe before reading so that a change between the two is not missed.
    static ColorSchemeWatcher* watcher = nullptr;
    // A repeated call reads the preference again but does not subscribe a second time.
    if (!watcher) {
        // QtDBus finds the slot's parameter types by name, which only works once the type is registered.
        qRegisterMetaType<QDBusVariant>();
        watcher = new ColorSchemeWatcher(qApp);
        bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), watcher,
                    SLOT(settingChanged(QString, QString, QDBusVariant)));
    }

    QDBusMessage read
        = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    read << appearanceNamespace << colorSchemeKey;
    // Blocks the calling thread until the answer or the timeout. An error or a timeout comes back
    // as another message type, so the scheme stays NoPreference.
    const QDBusMessage reply = bus.call(read, QDBus::Block, portalReadTimeoutMs);
    ColorScheme scheme = ColorScheme::NoPreference;
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        scheme = schemeFromValue(reply.arguments().constFirst());
    applyColorScheme(scheme);
    return scheme;
}

// Only lightness is compared: a platform palette that is already of the wanted kind wins over the
// built-in one, which keeps the desktop's own accents. Dark on a light desktop gives
// darkPalette(), Dark on a dark desktop gives platformPalette unchanged.
QPalette paletteForScheme(ColorScheme scheme, const QPalette& platformPalette)
{
    switch (scheme) {
    case ColorScheme::Dark:
        return isDark(platformPalette) ? platformPalette : darkPalette();
    case ColorScheme::Light:
        return isDark(platformPalette) ? lightPalette() : platformPalette;
    case ColorScheme::NoPreference:
        break;
    }
    return platformPalette;
}

void applyColorScheme(ColorScheme scheme)
{
    // Computed from the start-up palette, not the current one, so going from Dark to Light to
    // NoPreference ends exactly where the application began.
    const QPalette target = paletteForScheme(scheme, startupPalette());
    // Leave an untouched application palette alone so that it keeps following the platform theme.
    if (QApplication::palette() != target)
        QApplication::setPalette(target);
}

// Roles not set here keep what a default-constructed QPalette gives them.
QPalette darkPalette()
{
    const QColor window(0x24, 0x24, 0x24);
    const QColor base(0x1e, 0x1e, 0x1e);
    const QColor text(0xff, 0xff, 0xff);
    const QColor disabledText(0x7c, 0x7c, 0x7c);

    QPalette palette;
    setColor(palette, QPalette::Window, window);
    setColor(palette, QPalette::WindowText, text, disabledText);
    // A disabled field takes the window colour, so it looks flat instead of inviting input.
    setColor(palette, QPalette::Base, base, window);
    setColor(palette, QPalette::AlternateBase, QColor(0x2a, 0x2a, 0x2a));
    setColor(palette, QPalette::Text, text, disabledText);
    setColor(palette, QPalette::PlaceholderText, QColor(0x9a, 0x99, 0x96), disabledText);
    setColor(palette, QPalette::Button, QColor(0x33, 0x33, 0x33), QColor(0x2a, 0x2a, 0x2a));
    setColor(palette, QPalette::ButtonText, text, disabledText);
    // The same red as errorTextColor() gives for a dark palette; change the two together.
    setColor(palette, QPalette::BrightText, QColor(0xff, 0x7b, 0x63));
    setColor(palette, QPalette::Light, QColor(0x4a, 0x4a, 0x4a));
    setColor(palette, QPalette::Midlight, QColor(0x3a, 0x3a, 0x3a));
    setColor(palette, QPalette::Mid, QColor(0x1c, 0x1c, 0x1c));
    setColor(palette, QPalette::Dark, QColor(0x18, 0x18, 0x18));
    setColor(palette, QPalette::Shadow, QColor(0x0a, 0x0a, 0x0a));
    // A disabled selection turns grey, so it does not compete with a live one.
    setColor(palette, QPalette::Highlight, QColor(0x1c, 0x71, 0xd8), QColor(0x3a, 0x3a, 0x3a));
    setColor(palette, QPalette::HighlightedText, text, disabledText);
    setColor(palette, QPalette::Link, QColor(0x78, 0xae, 0xed));
    setColor(palette, QPalette::LinkVisited, QColor(0xdc, 0x8a, 0xdd));
    setColor(palette, QPalette::ToolTipBase, QColor(0x38, 0x38, 0x38));
    setColor(palette, QPalette::ToolTipText, text);
    return palette;
}

// The counterpart of darkPalette(), setting the same roles; a role added to one belongs in the
// other as well.
QPalette lightPalette()
{
    const QColor window(0xf6, 0xf5, 0xf4);
    const QColor base(0xff, 0xff, 0xff);
    const QColor text(0x24, 0x1f, 0x31);
    const QColor disabledText(0x9a, 0x99, 0x96);

    QPalette palette;
    setColor(palette, QPalette::Window, window);
    setColor(palette, QPalette::WindowText, text, disabledText);
    setColor(palette, QPalette::Base, base, window);
    setColor(palette, QPalette::AlternateBase, QColor(0xf4, 0xf4, 0xf2));
    setColor(palette, QPalette::Text, text, disabledText);
    setColor(palette, QPalette::PlaceholderText, QColor(0x5e, 0x5c, 0x64), disabledText);
    setColor(palette, QPalette::Button, QColor(0xed, 0xec, 0xea), window);
    setColor(palette, QPalette::ButtonText, text, disabledText);
    setColor(palette, QPalette::BrightText, QColor(0xff, 0xff, 0xff));
    setColor(palette, QPalette::Light, QColor(0xff, 0xff, 0xff));
    setColor(palette, QPalette::Midlight, QColor(0xf0, 0xef, 0xee));
    setColor(palette, QPalette::Mid, QColor(0xc0, 0xbf, 0xbc));
    setColor(palette, QPalette::Dark, QColor(0x9a, 0x99, 0x96));
    setColor(palette, QPalette::Shadow, QColor(0x77, 0x76, 0x7b));
    setColor(palette, QPalette::Highlight, QColor(0x1c, 0x71, 0xd8), QColor(0xde, 0xdd, 0xda));
    setColor(palette, QPalette::HighlightedText, QColor(0xff, 0xff, 0xff), disabledText);
    setColor(palette, QPalette::Link, QColor(0x1a, 0x5f, 0xb4));
    setColor(palette, QPalette::LinkVisited, QColor(0x81, 0x3d, 0x9c));
    setColor(palette, QPalette::ToolTipBase, QColor(0xff, 0xff, 0xff));
    setColor(palette, QPalette::ToolTipText, text);
    return palette;
}

// Compares the two colours instead of testing the window against a fixed threshold. For
// lightPalette() the window's lightness is 245 and the text's 40, so it is not dark; equal values
// also count as light.
bool isDark(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

QColor secondaryTextColor(const QPalette& palette)
{
    // With amount 1 only the placeholder's own alpha decides the mix, so an opaque placeholder
    // comes back unchanged.
    return blend(palette.color(QPalette::PlaceholderText), palette.color(QPalette::Window), 1);
}

QColor errorTextColor(const QPalette& palette)
{
    return isDark(palette) ? QColor(0xff, 0x7b, 0x63) : QColor(0xc0, 0x1c, 0x28);
}

// The effective weight is amount times the alpha of over; the alpha of under is ignored and the
// result is opaque. Black at half alpha over white with amount 1 gives a weight of 0.5 and so a
// middle grey. Amount has to lie between 0 and 1.
QColor blend(const QColor& over, const QColor& under, qreal amount)
{
    const qreal a = amount * over.alphaF();
    return QColor::fromRgbF(over.redF() * a + under.redF() * (1 - a), over.greenF() * a + under.greenF() * (1 - a),
                            over.blueF() * a + under.blueF() * (1 - a));
}

QColor fieldBorderColor(const QPalette& palette)
{
    // In darkPalette() this mixes 0xff and 0x24 into a grey of about 156.
    return blend(palette.color(QPalette::WindowText), palette.color(QPalette::Window), 0.55);
}

QColor cardColor(const QPalette& palette)
{
    // lighter(125) multiplies the brightness by 1.25, so the dark window's 0x24 (36) becomes about
    // 45. Black would stay black.
    return isDark(palette) ? palette.color(QPalette::Window).lighter(125) : palette.color(QPalette::Base);
}

QColor focusBorderColor(const QPalette& palette)
{
    const QColor backgrounds[] = { palette.color(QPalette::Window), palette.color(QPalette::Base), cardColor(palette) };
    // The lowest contrast against the three backgrounds; the border has to pass on the worst of
    // them. The search starts at 21, the highest ratio possible.
    const auto weakest = [&backgrounds](const QColor& color) {
        double ratio = 21;
        for (const QColor& background : backgrounds)
            ratio = std::min(ratio, contrastRatio(color, background));
        return ratio;
    };
    QColor color = palette.color(QPalette::Highlight);
    const bool dark = isDark(palette);
    // Each step changes the brightness by about 12 percent. With darkPalette() the highlight
    // reaches only about 2.9 against the card, and one step brings it to about 3.5. The limit of
    // twelve ends the loop for colours that cannot get there, such as a black highlight that
    // lighter() leaves black; the last colour is then returned as it is.
    for (int step = 0; step < 12 && weakest(color) < 3; ++step)
        color = dark ? color.lighter(112) : color.darker(112);
    return color;
}

// The order of the arguments does not matter, and alpha is ignored, so blend translucent colours
// first. White on black gives 1.05 / 0.05 = 21, equal colours give 1; the added 0.05 also keeps
// black from causing a division by zero.
double contrastRatio(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& c) {
        // Undoes the sRGB gamma, with a straight line near black, because the luminance weights
        // apply to linear light.
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor warningTextColor(const QPalette& palette)
{
    // Pale yellow on dark and brownish amber on light, since either one would fade on the other
    // background.
    return isDark(palette) ? QColor(0xf8, 0xe4, 0x5c) : QColor(0x9c, 0x6e, 0x03);
}

} // namespace norvane

#include "theme.moc"
