#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QWidget;

namespace norvane {

class SingleInstance;

// The project's version and web address, as the build gives them.
QString applicationVersion();
QString projectHomepage();

// Names the application for its settings, --version and the window system. Needs no application object.
void setApplicationIdentity();

// Asks the system not to dump the process's memory or let another process of the user read it: a core or a
// debugger attached later would see the logins and session tokens. Returns whether the system agreed.
bool protectProcessMemory();

// What the command line asks for. Qt's own options (-platform, -style, …) are accepted and left to Qt.
struct CommandLine
{
    enum class Action
    {
        run,
        showHelp,
        showVersion,
        fail
    };
    Action action = Action::run;
    // The help or version text, or the message of a bad command line, each ending in a newline.
    QString text;
};
CommandLine parseCommandLine(const QStringList& arguments);

// Shows window in front of the others, as the user asked for it again; token is the launcher's startup token.
void presentWindow(QWidget* window, const QByteArray& token);
// Presents window whenever a later start asks the instance for it.
void presentOnActivation(SingleInstance* instance, QWidget* window);

// The application: parses the command line, keeps to one instance per user, opens the main window and runs
// the event loop.
int runApplication(int argc, char* argv[]);

} // namespace norvane
