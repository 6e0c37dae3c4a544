/*
 * Both reject() and the close event ask holdsOpen() first, and leave the sheet open while it is
 * true.
 */
#include "widgets/busysheet.h"

#include <QCloseEvent>

namespace norvane {

void BusySheet::reject()
{
    if (holdsOpen())
        return;
    QDialog::reject();
}

void BusySheet::closeEvent(QCloseEvent* event)
{
    if (holdsOpen()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace norvane
