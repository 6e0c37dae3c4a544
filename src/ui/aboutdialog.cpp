/*
 * Builds the window-modal About box and the Help menu entry that opens it. Triggering the entry
 * calls present(), which looks for a visible box among the window's direct children and constructs
 * a new one only when there is none. The constructor first creates the widgets as children of the
 * dialog and then stacks them in one column. A closed box deletes itself, so a pointer from
 * present() must not be kept beyond that.
 */
#include "aboutdialog.h"

#include "application.h"
#include "widgets/icons.h"
#include "widgets/uistyle.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace norvane {

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(tr("About Norvane"));
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedWidth(400);

    // Only creates and styles the label; its place in the column is decided by the layout code
    // below. Plain text format keeps a translation or version string that contains markup
    // characters from being rendered as HTML.
    const auto addLabel = [this](const char* name, const QString& text) {
        auto* label = new QLabel(text, this);
        label->setObjectName(QLatin1StringView(name));
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignHCenter);
        label->setWordWrap(true);
        return label;
    };

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("aboutIcon"));
    icon->setPixmap(applicationIcon().pixmap(64, 64));
    icon->setAlignment(Qt::AlignHCenter);
    QLabel* name = addLabel("aboutName", tr("Norvane"));
    name->setFont(ui::headlineFont(font()));
    QLabel* version = addLabel("aboutVersion", tr("Version %1").arg(applicationVersion()));
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QLabel* summary = addLabel("aboutSummary", tr("Manage the proxy hosts and DNS records of your home network."));
    // qVersion() reports the Qt library loaded at run time, which can be newer than the one the
    // program was compiled against.
    QLabel* qt = addLabel("aboutQtVersion", tr("Uses Qt %1.").arg(QString::fromLatin1(qVersion())));
    ui::makeSecondary(qt);
    QLabel* copyright = addLabel("aboutCopyright", tr("Copyright \u00a9 2026 The Norvane developers"));
    QLabel* licence = addLabel("aboutLicense", tr("Distributed under the MIT License."));
    ui::makeSecondary(copyright);
    ui::makeSecondary(licence);

    // The address is the project's own, so the link is built here rather than taken from outside.
    const QUrl homepage(projectHomepage());
    auto* link = new QLabel(this);
    link->setObjectName(QStringLiteral("aboutHomepage"));
    link->setTextFormat(Qt::RichText);
    // Both values go into one arg() call, which fills the markers in a single pass. With chained
    // calls, a percent-encoded "%2F" in the address would be taken for the marker %2 and
    // overwritten by the host name.
    link->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                      .arg(homepage.toString(QUrl::FullyEncoded).toHtmlEscaped(), homepage.host().toHtmlEscaped()));
    link->setAlignment(Qt::AlignHCenter);
    link->setOpenExternalLinks(true);
    // Makes the link reachable by keyboard as well as by mouse, and keeps its text selectable.
    link->setTextInteractionFlags(Qt::TextBrowserInteraction);
    link->setToolTip(homepage.toString().toHtmlEscaped());
    link->setAccessibleName(tr("Project website"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton* close = buttons->button(QDialogButtonBox::Close);
    close->setObjectName(QStringLiteral("aboutCloseButton"));
    close->setText(tr("Close"));
    // The application's buttons carry no stock icons.
    close->setIcon(QIcon());
    close->setDefault(true);
    // The Close button has the reject role, so a click arrives as rejected() and ends in the same
    // reject() as the Escape key.
    QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(6);
    layout->addWidget(icon);
    layout->addWidget(name);
    layout->addWidget(version);
    layout->addSpacing(8);
    layout->addWidget(summary);
    layout->addSpacing(8);
    layout->addWidget(link);
    layout->addWidget(qt);
    layout->addSpacing(8);
    layout->addWidget(copyright);
    layout->addWidget(licence);
    layout->addSpacing(12);
    layout->addWidget(buttons);
}

AboutDialog* AboutDialog::present(QWidget* window)
{
    // One closed a moment ago may still wait for its deletion.
    AboutDialog* dialog = nullptr;
    // The window must not be null. Closing hides a box at once but deletes it later from the event
    // loop, so visibility is what tells an open box from a finished one.
    for (AboutDialog* open : window->findChildren<AboutDialog*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (open->isVisible())
            dialog = open;
    }
    if (!dialog) {
        dialog = new AboutDialog(window);
        // open() returns immediately instead of running a nested event loop, so the lines below
        // act on a box that is already showing.
        dialog->open();
    }
    dialog->raise();
    dialog->activateWindow();
    return dialog;
}

void addHelpMenu(QMainWindow* window)
{
    // A free function has no tr() of its own; borrowing the dialog's keeps these strings in its
    // translation context.
    QMenu* help = window->menuBar()->addMenu(AboutDialog::tr("&Help"));
    help->setObjectName(QStringLiteral("helpMenu"));
    QAction* about = help->addAction(AboutDialog::tr("&About Norvane"));
    about->setObjectName(QStringLiteral("aboutAction"));
    about->setMenuRole(QAction::AboutRole);
    // The window is also the connection's context object, so the connection ends with it and the
    // captured pointer is not used afterwards.
    QObject::connect(about, &QAction::triggered, window, [window] { AboutDialog::present(window); });
}

} // namespace norvane
