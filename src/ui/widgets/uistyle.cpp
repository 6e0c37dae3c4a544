/*
 * Gives widgets, alerts, tooltips and dividers the application's common look. Fonts are scaled
 * from a base font, while role colours are held by an event filter that recomputes them on each
 * palette change. The destructive mark is a dynamic property on the button or action; buttons also
 * get the error colour through that filter, and styleAlert() builds on both the fonts and the
 * mark.
 */
#include "widgets/uistyle.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>

namespace norvane::ui {

namespace {

// A font's size is set in points or in pixels, and the unset one reads as -1, so the set unit is
// scaled. 10 points times 1.15 gives 11.5, and 13 pixels times 0.85 rounds to 11. Passing false
// for bold also clears boldness in the base font.
QFont scaled(const QFont& base, qreal factor, bool bold)
{
    QFont font = base;
    if (base.pointSizeF() > 0)
        font.setPointSizeF(base.pointSizeF() * factor);
    else if (base.pixelSize() > 0)
        font.setPixelSize(qRound(base.pixelSize() * factor));
    font.setBold(bold);
    return font;
}

enum class LabelRole
{
    Secondary,
    Error,
    Link,
};

// Re-applies a label's role colour whenever its palette changes (for example on a switch to dark mode).
// One keeper per widget: a later role replaces the earlier one.
class RoleColorKeeper : public QObject
{
public:
    static void keep(QWidget* widget, LabelRole role)
    {
        auto* keeper = widget->findChild<RoleColorKeeper*>(QString(), Qt::FindDirectChildrenOnly);
        if (!keeper) {
            // The widget is the keeper's parent, so the keeper is deleted with it.
            keeper = new RoleColorKeeper(widget);
            widget->installEventFilter(keeper);
        }
        keeper->m_role = role;
        // Colours the widget at once; the event filter only acts on later changes.
        keeper->apply(widget);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // apply() sets the palette itself, which sends this same event again; the flag stops the
        // endless recursion.
        if (event->type() == QEvent::PaletteChange && !m_applying)
            apply(static_cast<QWidget*>(watched));
        // The event is only observed, so the widget still handles it.
        return false;
    }

private:
    explicit RoleColorKeeper(QWidget* widget)
        : QObject(widget)
    {
    }

    void apply(QWidget* label)
    {
        m_applying = true;
        // Start from the inherited palette so the colour is computed from the current theme.
        label->setPalette(QPalette());
        // Read after the reset, so it holds the inherited colours and not the role colour set last
        // time.
        QPalette palette = label->palette();
        QColor color;
        switch (m_role) {
        case LabelRole::Secondary:
            color = secondaryTextColor(palette);
            break;
        case LabelRole::Error:
            color = errorTextColor(palette);
            break;
        case LabelRole::Link:
            color = palette.color(QPalette::Link);
            break;
        }
        // Disabled text keeps the palette's disabled colour.
        for (QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive }) {
            // Labels, text fields and buttons draw their text with different roles, so all three
            // are set.
            for (QPalette::ColorRole role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
                palette.setColor(group, role, color);
        }
        label->setPalette(palette);
        m_applying = false;
    }

    LabelRole m_role = LabelRole::Secondary;
    bool m_applying = false;
};

} // namespace

QFont headlineFont(const QFont& base)
{
    return scaled(base, 1.15, true);
}

QFont titleFont(const QFont& base)
{
    return scaled(base, 1.35, true);
}

QFont calloutFont(const QFont& base)
{
    return scaled(base, 0.95, false);
}

QFont captionFont(const QFont& base)
{
    return scaled(base, 0.85, false);
}

void makeSecondary(QWidget* widget)
{
    RoleColorKeeper::keep(widget, LabelRole::Secondary);
}

void makeError(QWidget* widget)
{
    RoleColorKeeper::keep(widget, LabelRole::Error);
}

void makeLink(QWidget* widget)
{
    RoleColorKeeper::keep(widget, LabelRole::Link);
}

namespace {
// One key for the functions that set the mark and the one that reads it; a dynamic property works
// on buttons and actions alike.
const char* const destructiveProperty = "norvaneDestructive";
} // namespace

void markDestructive(QAbstractButton* button)
{
    button->setProperty(destructiveProperty, true);
    makeError(button);
}

// An action has no palette to colour, so it only carries the mark, for whoever draws it to query
// with isDestructive().
void markDestructive(QAction* action)
{
    action->setProperty(destructiveProperty, true);
}

bool isDestructive(const QObject* object)
{
    // A null object gives false, and so does an unmarked one, whose missing property reads as an
    // invalid variant.
    return object && object->property(destructiveProperty).toBool();
}

void styleAlert(QMessageBox* box)
{
    // The object name Qt gives the label with the box's main text. If no such label is found, the
    // font is left alone.
    if (auto* title = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        title->setFont(headlineFont(box->font()));
    }
    for (QAbstractButton* button : box->buttons()) {
        button->setIcon(QIcon());
        if (box->buttonRole(button) == QMessageBox::DestructiveRole)
            markDestructive(button);
    }
    // QMessageBox sizes itself to its text; a spacer in its grid keeps longer messages from wrapping early.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
        grid->addItem(new QSpacerItem(380, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), grid->rowCount(), 0, 1,
                      grid->columnCount());
}

// Reads the shortcut at the time of the call, so set the shortcut first and call again when it
// changes. Both values go into one arg() call, so a "%2" inside the text is not replaced.
void setToolTipWithShortcut(QAction* action, const QString& text)
{
    const QKeySequence shortcut = action->shortcut();
    // Without this case the tooltip would end in empty brackets.
    if (shortcut.isEmpty()) {
        action->setToolTip(text);
        return;
    }
    //: A toolbar button's tooltip: %1 is what it does, %2 its keyboard shortcut.
    action->setToolTip(
        QCoreApplication::translate("norvane::ui", "%1 (%2)").arg(text, shortcut.toString(QKeySequence::NativeText)));
}

QWidget* makeDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    // A palette role instead of a fixed colour lets the line follow a switch between light and
    // dark.
    line->setForegroundRole(QPalette::Mid);
    return line;
}

} // namespace norvane::ui
