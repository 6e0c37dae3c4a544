#pragma once

#include <QDialog>

class QMainWindow;

namespace norvane {

// "About Norvane": the version, the Qt it runs on, the licence and the project's address.
class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AboutDialog(QWidget* parent = nullptr);

    // Opens the About box over window, or brings the one already open there to the front.
    static AboutDialog* present(QWidget* window);
};

// Adds the Help menu, with "About Norvane", to the end of the window's menu bar.
void addHelpMenu(QMainWindow* window);

} // namespace norvane
