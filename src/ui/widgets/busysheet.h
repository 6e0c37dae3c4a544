#pragma once

#include <QDialog>

class QCloseEvent;

namespace norvane {

// A sheet that stays open while its request runs: Cancel, Escape and the window's close button do nothing
// until the request has finished.
class BusySheet : public QDialog
{
    Q_OBJECT

public:
    using QDialog::QDialog;

public Q_SLOTS:
    void reject() override;

protected:
    // True while the sheet's request runs.
    virtual bool holdsOpen() const { return false; }
    void closeEvent(QCloseEvent* event) override;
};

} // namespace norvane
