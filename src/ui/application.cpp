#include "application.h"

#include "mainwindow.h"
#include "translations.h"
#include "widgets/icons.h"
#include "widgets/theme.h"

#include <QApplication>

namespace norvane {

int runApplication(int argc, char* argv[])
{
    QApplication::setOrganizationName(QStringLiteral("Norvane"));
    QApplication::setApplicationName(QStringLiteral("Norvane"));
    QApplication::setDesktopFileName(QStringLiteral("org.norvane.Norvane"));
    QApplication app(argc, argv);
    installTranslations();
    followPlatformColorScheme();
    // The same icon as the desktop entry's; the entry finds this window by its class, "Norvane".
    QApplication::setWindowIcon(applicationIcon());

    // The window opens at its default size or where the user left it.
    MainWindow window;
    window.show();
    return app.exec();
}

} // namespace norvane
