#include "widgets/icons.h"

#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <optional>

// Q_INIT_RESOURCE must be used outside a namespace. The resources live in a static library, whose
// self-registering initialiser the linker would drop unless something refers to it.
static void norvaneInitIconResources()
{
    Q_INIT_RESOURCE(icons);
}

namespace norvane {

namespace {

void ensureResources()
{
    static const bool registered = (norvaneInitIconResources(), true);
    Q_UNUSED(registered);
}

// Symbol name -> freedesktop icon name. The "-symbolic" names are what Adwaita ships as monochrome
// scalable icons; themes without them fall back to the plain name (Qt drops the last dash part).
const QHash<QString, QString>& symbolTable()
{
    static const QHash<QString, QString> table{
        { QStringLiteral("server.rack"), QStringLiteral("network-server-symbolic") },
        { QStringLiteral("network"), QStringLiteral("network-wired-symbolic") },
        { QStringLiteral("checkmark.shield"), QStringLiteral("security-high-symbolic") },
        { QStringLiteral("clock"), QStringLiteral("document-open-recent-symbolic") },
        // Adwaita 43 has no plain globe (its web-browser icon carries a pointer); Breeze and newer themes do.
        { QStringLiteral("globe"), QStringLiteral("globe-symbolic") },
        { QStringLiteral("arrow.clockwise"), QStringLiteral("view-refresh-symbolic") },
        { QStringLiteral("plus"), QStringLiteral("list-add-symbolic") },
        { QStringLiteral("square.and.pencil"), QStringLiteral("document-edit-symbolic") },
        { QStringLiteral("sidebar.right"), QStringLiteral("sidebar-show-right-symbolic") },
        { QStringLiteral("checkmark.circle.fill"), QStringLiteral("emblem-default-symbolic") },
        { QStringLiteral("checkmark.circle"), QStringLiteral("emblem-ok-symbolic") },
        { QStringLiteral("minus.circle"), QStringLiteral("action-unavailable-symbolic") },
        { QStringLiteral("exclamationmark.triangle"), QStringLiteral("dialog-warning-symbolic") },
        { QStringLiteral("trash"), QStringLiteral("user-trash-symbolic") },
        { QStringLiteral("magnifyingglass"), QStringLiteral("edit-find-symbolic") },
        { QStringLiteral("key"), QStringLiteral("dialog-password-symbolic") },
        { QStringLiteral("xmark"), QStringLiteral("window-close-symbolic") },
        { QStringLiteral("info.circle"), QStringLiteral("dialog-information-symbolic") },
        { QStringLiteral("lock"), QStringLiteral("channel-secure-symbolic") },
        { QStringLiteral("lock.open"), QStringLiteral("channel-insecure-symbolic") },
        { QStringLiteral("doc.on.doc"), QStringLiteral("edit-copy-symbolic") },
        { QStringLiteral("person"), QStringLiteral("avatar-default-symbolic") },
        { QStringLiteral("link"), QStringLiteral("insert-link-symbolic") },
    };
    return table;
}

// The bundled file of a symbol, parsed once however many icons show it.
QIcon bundledSymbol(const QString& symbolName)
{
    static QHash<QString, QIcon> parsed;
    auto it = parsed.find(symbolName);
    if (it == parsed.end())
        it = parsed.insert(symbolName, QIcon(QStringLiteral(":/icons/symbols/") + symbolName + u".svg"));
    return *it;
}

// Draws a monochrome source icon (theme or bundled) in one colour chosen per mode at paint time, the way
// symbolic icons are recoloured on GNOME; Qt itself paints them in whatever colour the file holds.
// The source is looked up and its SVG parsed only when the icon is first asked for pixels, sizes or its
// name: a window builds dozens of icons, most of them in menus and pages not yet on screen.
class SymbolIconEngine final : public QIconEngine
{
public:
    SymbolIconEngine(QString symbolName, QString themeName, std::optional<QPalette::ColorRole> role,
                     std::optional<QColor> color)
        : m_symbolName(std::move(symbolName))
        , m_themeName(std::move(themeName))
        , m_role(role)
        , m_color(color)
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap pix = render(rect.size() * scale, mode, state);
        pix.setDevicePixelRatio(scale);
        painter->drawPixmap(rect, pix);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return render(size, mode, state);
    }

    // QIcon passes the size in device pixels here; rendering the source at that size keeps SVGs crisp.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        Q_UNUSED(scale);
        return render(size, mode, state);
    }

    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        Q_UNUSED(mode);
        return source().actualSize(size, QIcon::Normal, state);
    }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        Q_UNUSED(mode);
        return source().availableSizes(QIcon::Normal, state);
    }

    QString key() const override { return QStringLiteral("norvane-symbol"); }
    QIconEngine* clone() const override { return new SymbolIconEngine(*this); }
    QString iconName() override
    {
        source();
        return m_fromTheme ? m_themeName : QString();
    }
    // Every known symbol has its bundled file, so there is always something to draw.
    bool isNull() override { return false; }

private:
    // The theme's icon when the theme has it, else the bundled one; looked up once.
    const QIcon& source()
    {
        if (!m_resolved) {
            m_resolved = true;
            m_fromTheme = QIcon::hasThemeIcon(m_themeName);
            m_source = m_fromTheme ? QIcon::fromTheme(m_themeName) : bundledSymbol(m_symbolName);
        }
        return m_source;
    }

    QColor colorFor(QIcon::Mode mode) const
    {
        const QPalette palette = QGuiApplication::palette();
        switch (mode) {
        case QIcon::Selected:
            return palette.color(QPalette::Active, QPalette::HighlightedText);
        case QIcon::Disabled:
            return palette.color(QPalette::Disabled, QPalette::WindowText);
        case QIcon::Normal:
        case QIcon::Active:
            break;
        }
        if (m_color)
            return *m_color;
        return palette.color(QPalette::Active, m_role.value_or(QPalette::WindowText));
    }

    QPixmap render(const QSize& size, QIcon::Mode mode, QIcon::State state)
    {
        if (size.isEmpty())
            return {};
        const QIcon& icon = source();
        const QColor color = colorFor(mode);
        // The theme name is part of the key: a theme icon resolves anew when the theme changes.
        const QString cacheKey = QStringLiteral("norvane-symbol/%1/%2/%3x%4/%5/%6")
                                     .arg(QString::number(icon.cacheKey()), m_themeName + u'@' + QIcon::themeName())
                                     .arg(size.width())
                                     .arg(size.height())
                                     .arg(int(state))
                                     .arg(color.rgba());
        QPixmap cached;
        if (QPixmapCache::find(cacheKey, &cached))
            return cached;

        // Ask the source for exactly this many pixels (scale 1), then keep only its shape.
        QImage image = icon.pixmap(size, 1.0, QIcon::Normal, state)
                           .toImage()
                           .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (image.isNull())
            return {};
        {
            QPainter painter(&image);
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(image.rect(), color);
        }
        QPixmap result = QPixmap::fromImage(std::move(image));
        result.setDevicePixelRatio(1.0);
        QPixmapCache::insert(cacheKey, result);
        return result;
    }

    QString m_symbolName;
    QString m_themeName;
    std::optional<QPalette::ColorRole> m_role;
    std::optional<QColor> m_color;
    bool m_resolved = false;
    bool m_fromTheme = false;
    QIcon m_source;
};

QIcon makeSymbolIcon(const QString& symbolName, std::optional<QPalette::ColorRole> role, std::optional<QColor> color)
{
    ensureResources();
    const auto it = symbolTable().constFind(symbolName);
    if (it == symbolTable().constEnd())
        return {};
    return QIcon(new SymbolIconEngine(symbolName, it.value(), role, color));
}

// The application's icon, looked up in the theme and parsed only when a window first asks for its pixels.
class ApplicationIconEngine final : public QIconEngine
{
public:
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, 1.0, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // size is in device pixels; the source wants them in its own.
        return icon().pixmap(size / scale, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    QString key() const override { return QStringLiteral("norvane-application"); }
    QIconEngine* clone() const override { return new ApplicationIconEngine(*this); }
    QString iconName() override { return icon().name(); }
    // The bundled copy is always there.
    bool isNull() override { return false; }

private:
    const QIcon& icon()
    {
        if (!m_resolved) {
            m_resolved = true;
            m_icon = QIcon::fromTheme(QStringLiteral("org.norvane.Norvane"),
                                      QIcon(QStringLiteral(":/icons/org.norvane.Norvane.svg")));
        }
        return m_icon;
    }

    bool m_resolved = false;
    QIcon m_icon;
};

} // namespace

QIcon symbolIcon(const QString& symbolName)
{
    return makeSymbolIcon(symbolName, std::nullopt, std::nullopt);
}

QIcon symbolIcon(const QString& symbolName, QPalette::ColorRole role)
{
    return makeSymbolIcon(symbolName, role, std::nullopt);
}

QIcon symbolIcon(const QString& symbolName, const QColor& color)
{
    return makeSymbolIcon(symbolName, std::nullopt, color);
}

QStringList symbolNames()
{
    QStringList names = symbolTable().keys();
    names.sort();
    return names;
}

QIcon applicationIcon()
{
    ensureResources();
    return QIcon(new ApplicationIconEngine);
}

} // namespace norvane
