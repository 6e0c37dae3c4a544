#pragma once

#include <QString>

class QDialog;
class QHBoxLayout;
class QLabel;
class QLayout;
class QPushButton;
class QWidget;

namespace norvane {

class BusyIndicator;

// The frame of a sheet that sends one request and waits for the server's answer, as the certificate sheets
// do: the title as a headline, the sheet's form taking the height left, its error under the form, a divider,
// and a footer with a busy indicator, a status line, Cancel and the submit button.

// The headline row: the sheet's window title. Made before the sheet's other widgets, so that it comes first
// to assistive technology too.
QHBoxLayout* makeSheetHeader(QDialog* sheet);

// The footer's parts, children of the sheet.
struct SheetFooter
{
    BusyIndicator* busy = nullptr;
    QLabel* status = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* submit = nullptr;
    QHBoxLayout* layout = nullptr;

    // While the request runs the indicator shows and both buttons wait; otherwise Cancel can be pressed and
    // the submit button can once canSubmit holds.
    void showState(bool working, bool canSubmit) const;
};

// The busy indicator (hidden until a request runs) and the status line on the left, Cancel ("cancelButton",
// it rejects the sheet) and the submit button, the default, on the right. Made where the sheet wants the
// footer's buttons in its tab order: after its form.
SheetFooter makeSheetFooter(QDialog* sheet, const QString& submitText, const QString& submitName,
                            const QString& busyName, const QString& statusName);

// Lays the sheet out top to bottom: the header, the form, the error (which may be a scroll area around it),
// a divider and the footer.
void layOutSheet(QDialog* sheet, QLayout* header, QWidget* form, QWidget* error, const SheetFooter& footer);

} // namespace norvane
