#pragma once

#include "domains/domainchange.h"

#include <QCoroTask>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QProgressBar>

class QWidget;

namespace norvane {

class DomainStore;

// Carries out a Domains action for the page and the host inspector alike: one confirmation that lists every
// change, a progress sheet while the changes run one after another (with a Stop button that ends the run after
// the change in progress), and a summary of what failed and why. Nothing already done is undone.
class DomainActionRunner : public QObject
{
    Q_OBJECT

public:
    // dialogs: the widget whose window the dialogs belong to.
    DomainActionRunner(DomainStore* store, QWidget* dialogs);
    ~DomainActionRunner() override;

    // Plans the action for the names and asks before making any change. Without any change to make it says
    // so, with the reasons for the names it leaves alone.
    void ask(DomainAction action, const QStringList& names);

    // What is open right now, for whoever needs to answer it.
    QMessageBox* confirmation() const { return m_confirmation; }
    QDialog* progressSheet() const { return m_progress; }
    QMessageBox* summary() const { return m_summary; }
    bool isRunning() const;

    // The longest list a dialog shows; the rest is counted.
    static constexpr int listedLines = 15;

Q_SIGNALS:
    // After a run; result says what was done.
    void finished(norvane::DomainAction action, const norvane::DomainRunResult& result);

private:
    QCoro::Task<> run(DomainPlan plan);
    void showProgress(DomainAction action, int done, int total, const QString& domain);
    void showSummary(DomainAction action, const DomainRunResult& result);
    QMessageBox* makeBox(const QString& objectName, const QString& title, const QString& text,
                         const QString& informative);

    QPointer<DomainStore> m_store;
    QPointer<QWidget> m_dialogs;
    QPointer<QMessageBox> m_confirmation;
    QPointer<QDialog> m_progress;
    QPointer<QLabel> m_progressText;
    QPointer<QLabel> m_progressDomain;
    QPointer<QProgressBar> m_progressBar;
    QPointer<QMessageBox> m_summary;
};

} // namespace norvane
