#include "application.h"

#include "credentials/credentialstore.h"
#include "mainwindow.h"
#include "singleinstance.h"
#include "translations.h"
#include "widgets/applicationstyle.h"
#include "widgets/icons.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QGuiApplication>
#include <QWidget>
#include <cstdio>

#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

namespace norvane {

namespace {

// Options that QGuiApplication and QApplication take out of the command line themselves, and whether each takes
// a value. They are accepted here so that `norvane -platform wayland` works as with any Qt application.
struct QtOption
{
    const char* name;
    bool takesValue;
};
constexpr QtOption qtOptions[] = {
    { "platform", true },
    { "platformpluginpath", true },
    { "platformtheme", true },
    { "plugin", true },
    { "qwindowgeometry", true },
    { "qwindowtitle", true },
    { "qwindowicon", true },
    { "qwindowscreen", true },
    { "geometry", true },
    { "title", true },
    { "icon", true },
    { "display", true },
    { "name", true },
    { "session", true },
    { "style", true },
    { "stylesheet", true },
    { "qmljsdebugger", true },
    { "reverse", false },
    { "widgetcount", false },
    { "testability", false },
    { "nograb", false },
    { "dograb", false },
    { "sync", false },
};

} // namespace

QString applicationVersion()
{
    return QStringLiteral(NORVANE_VERSION);
}

QString projectHomepage()
{
    return QStringLiteral(NORVANE_HOMEPAGE);
}

void setApplicationIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Norvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Norvane"));
    QCoreApplication::setApplicationVersion(applicationVersion());
    QGuiApplication::setDesktopFileName(QStringLiteral("org.norvane.Norvane"));
}

bool protectProcessMemory()
{
#ifdef Q_OS_LINUX
    return ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
#else
    return false;
#endif
}

namespace {

// The application's options beside Qt's own.
void describeOptions(QCommandLineParser& parser)
{
    // Qt's options are written with one dash ("-platform xcb"), so every option is read as a long one.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QCoreApplication::translate(
        "norvane::Application", "Manage the proxy hosts and DNS records of your home network."));
    parser.addHelpOption();
    parser.addVersionOption();
    for (const QtOption& option : qtOptions) {
        QCommandLineOption qtOption(QString::fromLatin1(option.name));
        if (option.takesValue)
            qtOption.setValueName(QStringLiteral("value"));
        qtOption.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qtOption);
    }
}

} // namespace

CommandLine parseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    describeOptions(parser);
    if (!parser.parse(arguments))
        return { CommandLine::Action::fail, QCoreApplication::applicationName() + u": " + parser.errorText() + u'\n' };
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all")))
        return { CommandLine::Action::showHelp, parser.helpText() };
    if (parser.isSet(QStringLiteral("version")))
        return { CommandLine::Action::showVersion,
                 QCoreApplication::applicationName() + u' ' + QCoreApplication::applicationVersion() + u'\n' };
    if (!parser.positionalArguments().isEmpty())
        return { CommandLine::Action::fail,
                 QCoreApplication::applicationName() + u": "
                     + QCoreApplication::translate("norvane::Application", "Unexpected argument '%1'.")
                           .arg(parser.positionalArguments().constFirst())
                     + u'\n' };
    return {};
}

void presentWindow(QWidget* window, const QByteArray& token)
{
    // On Wayland only a token from the launcher lets a window take the focus; Qt reads it from the environment.
    if (!token.isEmpty() && QGuiApplication::platformName() == QLatin1String("wayland"))
        qputenv("XDG_ACTIVATION_TOKEN", token);
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
    // An open sheet or alert stays in front of its window.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != window) {
        modal->raise();
        modal->activateWindow();
    }
}

void presentOnActivation(SingleInstance* instance, QWidget* window)
{
    QObject::connect(instance, &SingleInstance::activationRequested, window,
                     [window](const QByteArray& token) { presentWindow(window, token); });
}

int runApplication(int argc, char* argv[])
{
    // First of all, before any secret can be in memory.
    protectProcessMemory();
    setApplicationIdentity();

    // Help and version need no display: the command line is read before anything connects to one.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine commandLine = parseCommandLine(arguments);
    switch (commandLine.action) {
    case CommandLine::Action::showHelp: {
        // The usage line names the program as it was started, and --help-all adds Qt's options: the parser takes
        // both from an application object, and a core one needs no display. It prints the help and exits.
        QCoreApplication core(argc, argv);
        QCommandLineParser parser;
        describeOptions(parser);
        parser.process(core);
        return 0;
    }
    case CommandLine::Action::showVersion:
        std::fputs(qPrintable(commandLine.text), stdout);
        return 0;
    case CommandLine::Action::fail:
        std::fputs(qPrintable(commandLine.text), stderr);
        return 1;
    case CommandLine::Action::run:
        break;
    }

    // Qt's platform takes the launcher's token out of the environment when it starts; a second start hands it on.
    const QByteArray activationToken = SingleInstance::activationTokenFromEnvironment();
    QApplication app(argc, argv);
    // Two instances on one settings file would write over each other's changes: a second start shows the
    // first one's window instead.
    SingleInstance instance;
    switch (instance.start(activationToken)) {
    case SingleInstance::Role::secondary:
        return 0;
    case SingleInstance::Role::unreachable:
        std::fputs(qPrintable(QCoreApplication::translate("norvane::Application",
                                                          "Norvane is already running but does not answer.")
                              + u'\n'),
                   stderr);
        return 1;
    case SingleInstance::Role::primary:
    case SingleInstance::Role::unguarded:
        break;
    }

    installTranslations();
    // The style first: the palette of the desktop's light/dark preference goes on top of it.
    ui::installApplicationStyle();
    followPlatformColorScheme();
    // The same icon as the desktop entry's; the entry finds this window by its class, "Norvane".
    QApplication::setWindowIcon(applicationIcon());

    // The saved logins are read while the window is being built; the restores that the window starts
    // when it is shown take them.
    if (MainWindow::shouldRestoreAtStart()) {
        CredentialStore::readAhead({ QString(CredentialStore::proxyAccount),
                                     QString(CredentialStore::proxyTokenAccount),
                                     QString(CredentialStore::unifiAccount) });
    }
    // The window opens at its default size or where the user left it.
    MainWindow window;
    presentOnActivation(&instance, &window);
    window.show();
    return app.exec();
}

} // namespace norvane
