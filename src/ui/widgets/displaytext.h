#pragma once

#include <QString>

class QLabel;
class QMessageBox;

namespace norvane {

// How text from a server, the settings file or the keychain is put on screen: never as markup, and with
// the characters that would hide or reorder what it says made visible.

// The text with control, bidi and other invisible formatting characters written out as "\u202E"
// (newline, carriage return and tab as "\n", "\r", "\t"); anything else stays as it is. The stored value
// is not touched: this is only what the eye gets.
QString displayText(const QString& text);

// A name for display: displayText(), and "(no name)" for an empty one, so that a row or a question never
// reads blank.
QString displayName(const QString& name);

// A text of several lines (a server's log output) for display: displayText() of each line, the line breaks kept.
QString displayLines(const QString& text);

// A tooltip showing the text exactly: escaped for Qt's rich-text tooltips and marked as rich text, so that
// neither a tag nor an entity in the text is taken for markup.
QString toolTipText(const QString& text);

// A menu item's text: displayText() with '&' doubled, so that it shows instead of marking a shortcut.
QString menuText(const QString& text);

// A message box whose texts are taken as they are: its text and its informative text are plain text.
void setPlainText(QMessageBox* box);

} // namespace norvane
