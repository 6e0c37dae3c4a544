#include "application.h"

#include "mainwindow.h"
#include "theme.h"

#include <QApplication>

namespace norvane {

int runApplication(int argc, char* argv[])
{
    QApplication::setOrganizationName(QStringLiteral("Norvane"));
    QApplication::setApplicationName(QStringLiteral("Norvane"));
    QApplication::setDesktopFileName(QStringLiteral("org.norvane.Norvane"));
    QApplication app(argc, argv);
    followPlatformColorScheme();

    MainWindow window;
    window.resize(1180, 720);
    window.show();
    return app.exec();
}

} // namespace norvane
