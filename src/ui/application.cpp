#include "application.h"

#include "proxyhost.h"

#include <QApplication>
#include <QListWidget>
#include <QMainWindow>

namespace norvane {

int runApplication(int argc, char* argv[])
{
    QApplication::setOrganizationName(QStringLiteral("Norvane"));
    QApplication::setApplicationName(QStringLiteral("Norvane"));
    QApplication::setDesktopFileName(QStringLiteral("org.norvane.Norvane"));
    QApplication app(argc, argv);

    // Until the main window lands, a plain window listing the demo hosts.
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Norvane"));
    auto* list = new QListWidget(&window);
    for (const ProxyHost& host : ProxyHost::examples())
        list->addItem(host.domain() + QStringLiteral("  →  ") + host.destination());
    window.setCentralWidget(list);
    window.resize(1180, 720);
    window.show();
    return app.exec();
}

} // namespace norvane
