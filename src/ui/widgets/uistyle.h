#pragma once

#include "widgets/theme.h"

#include <QColor>
#include <QFont>
#include <QPalette>

class QAbstractButton;
class QAction;
class QLabel;
class QMessageBox;
class QObject;
class QWidget;

namespace norvane::ui {

// The few text styles of the screens, derived from the widget's own font so that they follow the
// desktop's font size: headline (sheet titles), callout (notes, status bar), caption (small print).
QFont headlineFont(const QFont& base);
QFont titleFont(const QFont& base);
QFont calloutFont(const QFont& base);
QFont captionFont(const QFont& base);

// Give a widget's text the secondary, error (red) or link colour; the colour follows palette changes
// such as a switch to a dark palette.
void makeSecondary(QWidget* widget);
void makeError(QWidget* widget);
void makeLink(QWidget* widget);

// Marks a button or a menu entry that destroys something: its text reads in the palette's error red
// (menus through ApplicationStyle), as the platforms mark a destructive role.
void markDestructive(QAbstractButton* button);
void markDestructive(QAction* action);
bool isDestructive(const QObject* object);

// Gives a message box the look of every alert of the application: its text as a bold title, room for the
// message so that it does not wrap early, buttons without icons and a destructive-role button marked as
// destructive. Call after the buttons are added.
void styleAlert(QMessageBox* box);

// Sets an action's tooltip to the text followed by its shortcut, such as "Refresh (Ctrl+R)", so that the
// toolbar tells its keys.
void setToolTipWithShortcut(QAction* action, const QString& text);

// A one-pixel horizontal divider.
QWidget* makeDivider(QWidget* parent = nullptr);

} // namespace norvane::ui
