/*
 * Carries a DNS action from question to result for the widget whose window the dialogs belong to.
 * ask() gets a plan from the store and shows it; when the confirm button is clicked, run() awaits
 * the store's run while the store's progress signal drives showProgress(). After the run, run()
 * closes the sheet, opens a summary if something failed or was stopped, and emits finished(). The
 * boxes and the sheet are opened without blocking and are held in QPointers, which become null by
 * themselves once the dialogs are deleted.
 */
#include "domains/domainactionrunner.h"

#include "domains/domainstore.h"
#include "widgets/busyindicator.h"
#include "widgets/busysheet.h"
#include "widgets/displaytext.h"
#include "widgets/uistyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvane {

namespace {

// The progress sheet stays until the run has ended; Stop asks the store to end it after the change in progress.
class ProgressSheet final : public BusySheet
{
public:
    using BusySheet::BusySheet;
    // run() clears this when the store's run is over; until then holdsOpen() answers yes.
    bool running = true;

protected:
    bool holdsOpen() const override { return running; }
};

// Lines of a list, the longest part of it shown and the rest counted.
QString listed(const QStringList& lines)
{
    // mid() gives the whole list when it is shorter than the limit. With the limit of 15, a list
    // of 18 shows 15 lines and then "…and 3 more", while a list of exactly 15 gets no extra line.
    QStringList shown = lines.mid(0, DomainActionRunner::listedLines);
    if (lines.size() > DomainActionRunner::listedLines)
        //: The end of a long list in a dialog; %1 is how many lines are not shown.
        shown.append(DomainActionRunner::tr("\u2026and %1 more").arg(lines.size() - DomainActionRunner::listedLines));
    return shown.join(u'\n');
}

// Names from the servers, with what is hidden in them shown.
QStringList visible(QStringList lines)
{
    // The list came by value, so changing its lines in place leaves the caller's plan as it was.
    for (QString& line : lines)
        line = displayText(line);
    return lines;
}

// done counts the finished changes, so the one in progress is done + 1: with 2 of 5 finished the
// text reads "3 of 5". The caller must keep done below total, or the text would count past the
// end.
QString progressText(DomainAction action, int done, int total)
{
    //: %1 is the number of the change in progress, %2 how many there are.
    switch (action) {
    case DomainAction::createRecords:
        return DomainActionRunner::tr("Creating DNS records\u2026 %1 of %2").arg(done + 1).arg(total);
    case DomainAction::pointToProxy:
        return DomainActionRunner::tr("Pointing DNS records to the proxy\u2026 %1 of %2").arg(done + 1).arg(total);
    case DomainAction::deleteRecords:
        return DomainActionRunner::tr("Deleting DNS records\u2026 %1 of %2").arg(done + 1).arg(total);
    }
    // Only a value outside the cases above gets here. Without a default label, a compiler can warn
    // when an action is added and has no text.
    return QString();
}

} // namespace

// The dialogs widget is also the QObject parent, so it owns this runner and takes it down with
// itself.
DomainActionRunner::DomainActionRunner(DomainStore* store, QWidget* dialogs)
    : QObject(dialogs)
    , m_store(store)
    , m_dialogs(dialogs)
{
}

// The boxes are children of the window, not of the runner, so they could outlive it. The
// confirmation is also deleted by a handler that is bound to the runner and would no longer be
// called. Deleting a null pointer does nothing, so boxes that are already gone need no test.
DomainActionRunner::~DomainActionRunner()
{
    delete m_confirmation;
    delete m_summary;
}

// Asks the store, not this runner, so a run that was started elsewhere on the same store counts
// too.
bool DomainActionRunner::isRunning() const
{
    return m_store && m_store->isRunning();
}

// Makes the part the three boxes have in common. The caller still has to add the icon and the
// buttons, arrange for the deletion and open the box; if the dialogs widget is gone, the box has
// no parent.
QMessageBox* DomainActionRunner::makeBox(const QString& objectName, const QString& title, const QString& text,
                                         const QString& informative)
{
    auto* box = new QMessageBox(m_dialogs ? m_dialogs->window() : nullptr);
    box->setObjectName(objectName);
    box->setWindowModality(Qt::WindowModal);
    box->setWindowTitle(title);
    // The lists name domains and records from the servers: never read as rich text.
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    box->setInformativeText(informative);
    // The informative text has a label of its own, which Qt creates in setInformativeText(), so
    // this has to come after that call. With an empty informative text there is no label to find.
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    return box;
}

// Does nothing while a confirmation is open or a run is going, so there is one question at a time
// and no plan is made from rows that a run is still changing.
void DomainActionRunner::ask(DomainAction action, const QStringList& names)
{
    if (!m_store || m_confirmation || isRunning())
        return;
    const DomainPlan plan = m_store->plan(action, names);
    const QString title = DomainActions::title(action);
    QStringList changes;
    for (const DomainChange& change : plan.changes)
        changes.append(displayText(change.description()));

    // Without changes there is nothing to confirm. The box then only gives the reasons for the
    // names left alone, and if there are none of those either, no box appears.
    if (plan.changes.isEmpty()) {
        if (plan.leftAlone.isEmpty())
            return;
        QMessageBox* box = makeBox(QStringLiteral("domainsNothingToDo"), title, tr("Nothing to Change"),
                                   listed(visible(plan.leftAlone)));
        box->setIcon(QMessageBox::Information);
        box->addButton(QMessageBox::Ok)->setObjectName(QStringLiteral("domainsNothingOKButton"));
        ui::styleAlert(box);
        connect(box, &QMessageBox::finished, box, &QObject::deleteLater);
        // Shares the pointer with the summary of a run, so summary() returns this box as well.
        m_summary = box;
        box->open();
        return;
    }

    QString text;
    switch (action) {
    case DomainAction::createRecords:
        //: %1 is the UniFi site's name.
        text = tr("Create DNS records on %1?").arg(displayText(m_store->siteName()));
        break;
    case DomainAction::pointToProxy:
        text = tr("Point DNS records to the proxy?");
        break;
    case DomainAction::deleteRecords:
        //: %1 is the UniFi site's name.
        text = tr("Delete DNS records on %1?").arg(displayText(m_store->siteName()));
        break;
    }
    // The text has up to two blocks with an empty line between them: the changes, then the names
    // left alone. Each is cut by itself, so a long first list does not push out the second.
    QString informative = tr("These changes are made one after another:") + u'\n' + listed(changes);
    if (!plan.leftAlone.isEmpty())
        informative += u"\n\n" + tr("Left as they are:") + u'\n' + listed(visible(plan.leftAlone));

    QMessageBox* box = makeBox(QStringLiteral("domainsConfirmation"), title, text, informative);
    box->setIcon(action == DomainAction::deleteRecords ? QMessageBox::Warning : QMessageBox::Question);
    QPushButton* confirm = box->addButton(
        title, action == DomainAction::deleteRecords ? QMessageBox::DestructiveRole : QMessageBox::AcceptRole);
    confirm->setObjectName(QStringLiteral("domainsConfirmButton"));
    QPushButton* cancel = box->addButton(QMessageBox::Cancel);
    cancel->setObjectName(QStringLiteral("domainsCancelButton"));
    // Return lands on Cancel when records would be deleted, and on the confirm button otherwise.
    // Escape means Cancel for every action.
    box->setDefaultButton(action == DomainAction::deleteRecords ? cancel : confirm);
    box->setEscapeButton(cancel);
    ui::styleAlert(box);
    m_confirmation = box;
    // The run makes the changes listed now; later changes of the stores do not change the list.
    connect(box, &QMessageBox::finished, this, [this, box, confirm, plan] {
        // Only a click on the confirm button itself starts the run. Every other way out, such as
        // Escape or a done() called from outside, counts as a no.
        const bool confirmed = box->clickedButton() == confirm;
        // The box is still emitting its signal here, so it must not be deleted before control is
        // back in the event loop.
        box->deleteLater();
        if (confirmed) [[maybe_unused]]
            auto detached = run(plan);
    });
    box->open();
}

// The first report of a run builds and opens the sheet, later ones only update it. A run that
// reports nothing with a domain therefore never shows a sheet.
void DomainActionRunner::showProgress(DomainAction action, int done, int total, const QString& domain)
{
    if (!m_progress) {
        auto* sheet = new ProgressSheet(m_dialogs ? m_dialogs->window() : nullptr);
        sheet->setObjectName(QStringLiteral("domainsProgress"));
        sheet->setWindowModality(Qt::WindowModal);
        sheet->setWindowTitle(DomainActions::title(action));
        sheet->setMinimumWidth(420);
        auto* busy = new BusyIndicator(sheet);
        m_progressText = new QLabel(sheet);
        m_progressText->setObjectName(QStringLiteral("domainsProgressText"));
        m_progressText->setFont(ui::titleFont(sheet->font()));
        m_progressDomain = new QLabel(sheet);
        m_progressDomain->setObjectName(QStringLiteral("domainsProgressDomain"));
        m_progressDomain->setTextFormat(Qt::PlainText);
        ui::makeSecondary(m_progressDomain);
        m_progressBar = new QProgressBar(sheet);
        m_progressBar->setObjectName(QStringLiteral("domainsProgressBar"));
        m_progressBar->setTextVisible(false);
        auto* stop = new QPushButton(tr("Stop"), sheet);
        stop->setObjectName(QStringLiteral("domainsStopButton"));
        stop->setAccessibleDescription(tr("Ends the run after the change in progress; changes made stay"));
        // Stop only passes on the request and can be pressed once. The sheet stays until run()
        // sees the store's run end.
        connect(stop, &QPushButton::clicked, this, [this, stop] {
            if (m_store)
                m_store->stop();
            stop->setEnabled(false);
        });

        auto* top = new QHBoxLayout;
        top->addWidget(busy);
        top->addWidget(m_progressText, 1);
        auto* bottom = new QHBoxLayout;
        bottom->addStretch(1);
        bottom->addWidget(stop);
        auto* layout = new QVBoxLayout(sheet);
        layout->setContentsMargins(20, 20, 20, 20);
        layout->setSpacing(10);
        layout->addLayout(top);
        layout->addWidget(m_progressDomain);
        layout->addWidget(m_progressBar);
        layout->addLayout(bottom);
        m_progress = sheet;
        sheet->open();
    }
    // After the last change done equals total, and the text would read "6 of 5". With 5 of 5 done,
    // min(5, 4) gives 4 and the text stays at "5 of 5", while the bar below gets the real 5 and
    // fills up.
    m_progressText->setText(progressText(action, std::min(done, total - 1), total));
    m_progressDomain->setText(displayText(domain));
    m_progressBar->setRange(0, total);
    m_progressBar->setValue(done);
}

// A coroutine that goes on after its caller has returned. The plan is taken by value because a
// reference would dangle once the coroutine is suspended; dropping the returned task does not
// cancel it.
QCoro::Task<> DomainActionRunner::run(DomainPlan plan)
{
    if (!m_store)
        co_return;
    // The runner can be destroyed while the coroutine waits for the store. This pointer lives in
    // the coroutine's own frame, so it can be tested afterwards without touching a member.
    const QPointer<DomainActionRunner> self(this);
    // Copied out first, because the plan is moved into the store's run below.
    const DomainAction action = plan.action;
    auto connection = connect(m_store, &DomainStore::progressChanged, this,
                              [this, action](int done, int total, const QString& domain) {
                                  // A report without a domain has no change to name and leaves the
                                  // sheet alone.
                                  if (!domain.isEmpty())
                                      showProgress(action, done, total, domain);
                              });
    QPointer<DomainStore> store = m_store;
    const DomainRunResult result = co_await store->run(std::move(plan));
    // From here on members are used again, so a runner that is gone ends the coroutine without
    // closing, showing or emitting anything.
    if (!self)
        co_return;
    // The connection carries this run's action. Left in place, it would also answer the next run's
    // reports and title them with the old action.
    disconnect(connection);
    // The cast holds because showProgress() is the one place that sets m_progress, and it makes a
    // ProgressSheet. The pointer is null when the run never opened a sheet.
    if (auto* sheet = static_cast<ProgressSheet*>(m_progress.data())) {
        // Goes false before done(), so that holdsOpen() no longer asks for the sheet to stay when
        // it is told to close.
        sheet->running = false;
        sheet->done(QDialog::Accepted);
        sheet->deleteLater();
    }
    // A run that made every change needs no summary. finished() is emitted either way, and since
    // the summary does not block, listeners hear of the end while it is still on screen.
    if (!result.failures.isEmpty() || result.stopped)
        showSummary(action, result);
    Q_EMIT finished(action, result);
}

// Builds the text from parts with an empty line between them. A run stopped after 3 of 5 changes
// with one failure gives "Made: 3 of 5.", the failed domain with its reason, the line about
// stopping, and the line that the changes stay.
void DomainActionRunner::showSummary(DomainAction action, const DomainRunResult& result)
{
    QStringList parts;
    //: %1 is how many changes were made, %2 how many there were.
    parts.append(tr("Made: %1 of %2.").arg(result.done).arg(result.total));
    if (!result.failures.isEmpty()) {
        QStringList lines;
        // Both texts go into one arg() call, which fills the places in a single pass, so a "%2"
        // inside a domain name is not taken for a place to fill.
        for (const DomainFailure& failure : result.failures)
            //: A line of the summary: the domain, then why its change failed.
            lines.append(tr("%1: %2").arg(displayText(failure.domain), displayText(failure.reason)));
        parts.append(tr("Failed:") + u'\n' + listed(lines));
    }
    if (result.stopped)
        parts.append(tr("Stopped before the rest."));
    parts.append(tr("The changes that were made stay."));
    QMessageBox* box = makeBox(QStringLiteral("domainsSummary"), DomainActions::title(action),
                               tr("Not every DNS change was made"), parts.join(u"\n\n"));
    box->setIcon(QMessageBox::Warning);
    box->addButton(QMessageBox::Ok)->setObjectName(QStringLiteral("domainsSummaryOKButton"));
    ui::styleAlert(box);
    connect(box, &QMessageBox::finished, box, &QObject::deleteLater);
    m_summary = box;
    box->open();
}

} // namespace norvane
