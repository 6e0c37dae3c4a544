#pragma once

#include <QString>

class QFrame;
class QLabel;
class QWidget;

namespace norvane::dnsstyle {

// Text roles of the DNS screens, mapped onto the widget palette and the application font.
void makeHeadline(QLabel* label);
void makeSecondary(QLabel* label);                        // dimmed text colour
void makeCallout(QLabel* label);                          // secondary, slightly smaller
void makeCaption(QLabel* label);                          // secondary, smaller still
void makeErrorText(QLabel* label);                        // red, wrapping
QFrame* makeDivider(QWidget* parent);                     // a thin horizontal line

// "Demo DNS — stored on this Mac" on macOS, "… this computer" elsewhere.
QString demoStorageNote();

} // namespace norvane::dnsstyle
