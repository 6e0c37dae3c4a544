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

// Draws a monochrome source icon (theme or bundled) in one colour chosen per mode at paint time, the way
// symbolic icons are recoloured on GNOME; Qt itself paints them in whatever colour the file holds.
class SymbolIconEngine final : public QIconEngine
{
public:
    SymbolIconEngine(QIcon source, QString themeName, std::optional<QPalette::ColorRole> role,
                     std::optional<QColor> color)
        : m_source(std::move(source))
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
        return m_source.actualSize(size, QIcon::Normal, state);
    }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        Q_UNUSED(mode);
        return m_source.availableSizes(QIcon::Normal, state);
    }

    QString key() const override { return QStringLiteral("norvane-symbol"); }
    QIconEngine* clone() const override { return new SymbolIconEngine(*this); }
    QString iconName() override { return m_themeName; }
    bool isNull() override { return m_source.isNull(); }

private:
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
        const QColor color = colorFor(mode);
        // The theme name is part of the key: a theme icon resolves anew when the theme changes.
        const QString cacheKey = QStringLiteral("norvane-symbol/%1/%2/%3x%4/%5/%6")
                                     .arg(QString::number(m_source.cacheKey()), m_themeName + u'@' + QIcon::themeName())
                                     .arg(size.width())
                                     .arg(size.height())
                                     .arg(int(state))
                                     .arg(color.rgba());
        QPixmap cached;
        if (QPixmapCache::find(cacheKey, &cached))
            return cached;

        // Ask the source for exactly this many pixels (scale 1), then keep only its shape.
        QImage image = m_source.pixmap(size, 1.0, QIcon::Normal, state)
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

    QIcon m_source;
    QString m_themeName;
    std::optional<QPalette::ColorRole> m_role;
    std::optional<QColor> m_color;
};

QIcon makeSymbolIcon(const QString& symbolName, std::optional<QPalette::ColorRole> role, std::optional<QColor> color)
{
    ensureResources();
    const auto it = symbolTable().constFind(symbolName);
    if (it == symbolTable().constEnd())
        return {};
    const QString& themeName = it.value();
    if (QIcon::hasThemeIcon(themeName))
        return QIcon(new SymbolIconEngine(QIcon::fromTheme(themeName), themeName, role, color));
    return QIcon(
        new SymbolIconEngine(QIcon(QStringLiteral(":/icons/symbols/") + symbolName + u".svg"), QString(), role, color));
}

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
    return QIcon::fromTheme(QStringLiteral("org.norvane.Norvane"),
                            QIcon(QStringLiteral(":/icons/org.norvane.Norvane.svg")));
}

} // namespace norvane
