#pragma once

#include "widgets/theme.h"

#include <QColor>
#include <QFont>
#include <QPalette>

class QLabel;
class QMessageBox;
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

// Gives a message box the look of an alert: its text as a bold title, room for the message and
// buttons without icons. Call after the buttons are added.
void styleAlert(QMessageBox* box);

// A one-pixel horizontal divider.
QWidget* makeDivider(QWidget* parent = nullptr);

} // namespace norvane::ui
