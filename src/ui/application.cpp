#include "application.h"

#include "mainwindow.h"
#include "translations.h"
#include "widgets/applicationstyle.h"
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
    // The style first: the palette of the desktop's light/dark preference goes on top of it.
    ui::installApplicationStyle();
    followPlatformColorScheme();
    // The same icon as the desktop entry's; the entry finds this window by its class, "Norvane".
    QApplication::setWindowIcon(applicationIcon());

    // The window opens at its default size or where the user left it.
    MainWindow window;
    window.show();
    return app.exec();
}

} // namespace norvane
