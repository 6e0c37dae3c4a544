/*
 * Shows one row per name of the current host, with the name, its DNS status and at most one link
 * that fixes it. Setting the store or the host, a reset of the store's model and a change of its
 * running state all lead to rebuild(), which discards the rows and makes them again from the
 * model's join. The links do no work themselves: they emit signals, and whoever listens carries
 * out the action.
 */
#include "domains/hostdnsgroup.h"

#include "common/domainname.h"
#include "domains/domainstore.h"
#include "domains/domaintablemodel.h"
#include "domains/proxyaddresssource.h"
#include "widgets/displaytext.h"
#include "widgets/uistyle.h"
#include "widgets/valuelabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvane {

HostDNSGroup::HostDNSGroup(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("inspectorDNSRows"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

QList<QWidget*> HostDNSGroup::actions() const
{
    QList<QWidget*> buttons;
    // The search has to be recursive, since the buttons sit inside the row widgets and not
    // directly in the group. Rows that rebuild() has discarded are no longer children, so their
    // buttons do not turn up here.
    for (QPushButton* button : findChildren<QPushButton*>(QStringLiteral("inspectorDNSAction")))
        buttons.append(button);
    return buttons;
}

bool HostDNSGroup::isShown() const
{
    return m_domains && m_host;
}

void HostDNSGroup::setDomainStore(DomainStore* domains)
{
    m_domains = domains;
    // A null store is accepted: the group then counts as not shown.
    if (domains) {
        connect(domains->model(), &QAbstractItemModel::modelReset, this, &HostDNSGroup::rebuild);
        connect(domains, &DomainStore::isRunningChanged, this, &HostDNSGroup::rebuild);
    }
    rebuild();
}

void HostDNSGroup::setHost(const std::optional<ProxyHost>& host)
{
    m_host = host;
    rebuild();
}

void HostDNSGroup::rebuild()
{
    // Sent on each rebuild, even when the value is the same as before, and ahead of the early
    // return, so a listener also learns that the group has nothing to show. In that case the old
    // rows stay in place.
    Q_EMIT shownChanged(isShown());
    if (!isShown())
        return;
    // The rows are few (one per name) and made afresh: the names, their statuses and their actions all change.
    // A row's button may be the one whose click led here: it goes once its signal has returned.
    for (QWidget* old : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        old->hide();
        // Taking the row out of the group at once also takes it out of the layout and out of what
        // actions() finds, although the object itself lives until the event loop deletes it.
        old->setParent(nullptr);
        old->deleteLater();
    }
    // The cast relies on the constructor having installed a QVBoxLayout; addLink below relies on
    // the same for each row.
    auto* rows = static_cast<QVBoxLayout*>(layout());
    const DomainJoin& join = m_domains->model()->join();
    // While the store runs a plan the rows show statuses without links. The end of the run changes
    // isRunning, which rebuilds the rows with their links.
    const bool canAct = !m_domains->isRunning();
    const auto addLink = [this](QWidget* row, const QString& text, auto onClick) {
        auto* button = new QPushButton(text, row);
        button->setObjectName(QStringLiteral("inspectorDNSAction"));
        button->setFlat(true);
        button->setAutoDefault(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 2px 0px; border: none; }"
                                             "QPushButton:focus { text-decoration: underline; }"));
        ui::makeLink(button);
        connect(button, &QPushButton::clicked, this, onClick);
        static_cast<QVBoxLayout*>(row->layout())->addWidget(button);
    };
    for (const QString& name : m_host->domainNames) {
        const QString key = domainKey(name);
        if (key.isEmpty())
            continue;
        auto* row = new QWidget(this);
        auto* column = new QVBoxLayout(row);
        column->setContentsMargins(0, 3, 0, 3);
        column->setSpacing(2);
        auto* line = new QHBoxLayout;
        line->setSpacing(12);
        // A long name elides rather than widen the inspector.
        auto* nameLabel = new ValueLabel(row);
        nameLabel->setText(displayName(name));
        nameLabel->setObjectName(QStringLiteral("inspectorDNSName"));
        auto* status = new QLabel(row);
        status->setObjectName(QStringLiteral("inspectorDNSStatus"));
        status->setTextFormat(Qt::PlainText);
        status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        ui::makeSecondary(status);
        line->addWidget(nameLabel, 1);
        line->addWidget(status);
        column->addLayout(line);
        rows->addWidget(row);
        // Shown now rather than when the layout gets to it, so that the group's height counts it at once.
        row->show();

        const int index = join.rowOf(key);
        if (isWildcardKey(key) || index < 0) {
            status->setText(tr("Wildcard"));
            status->setToolTip(tr("Serves every name below it that has a DNS record; no record is made for it."));
            continue;
        }
        const DomainRow& domain = join.rows()[size_t(index)];
        status->setText(DomainStatuses::title(domain.status));
        const QString recordNote = join.recordNote(domain);
        // For a name that points elsewhere, the join's note on the record is preferred; the
        // general explanation of the status stands in when that note is empty.
        const QString note = domain.status == DomainStatus::pointsElsewhere && !recordNote.isEmpty()
            ? recordNote
            : DomainStatuses::explanation(domain.status);
        status->setToolTip(note.toHtmlEscaped());
        if (!canAct)
            continue;
        // The link enables the inspected host only, so the disabled host behind the name must be
        // this one. If it is another host, the name goes on to the check for a DNS action.
        if (domain.status == DomainStatus::hostDisabled && join.hosts().at(domain.host).id == m_host->id) {
            addLink(row, tr("Enable Host"), [this] { Q_EMIT enableHostRequested(); });
            continue;
        }
        const std::optional<DomainAction> fix = DomainActions::fixing(domain.status);
        // Some statuses have no fixing action. Creating records also needs the store to be able to
        // create them, a condition not asked of the other actions here.
        if (!fix || (*fix == DomainAction::createRecords && !m_domains->canCreateRecords()))
            continue;
        // Only an action that would change something is offered.
        if (m_domains->plan(*fix, { key }).changes.isEmpty())
            continue;
        // The action and the key are captured by value because both are gone by the time the link
        // is clicked. The request names this single key, not all names of the host.
        addLink(row, DomainActions::title(*fix), [this, fix, key] { Q_EMIT domainActionRequested(*fix, { key }); });
    }
    if (!m_domains->proxyAddress()->isKnown()) {
        auto* unknown = new QLabel(tr("Enter the proxy's address on the Domains page."), this);
        unknown->setObjectName(QStringLiteral("inspectorDNSNote"));
        unknown->setWordWrap(true);
        ui::makeSecondary(unknown);
        rows->addWidget(unknown);
        unknown->show();
    }
    Q_EMIT rebuilt();
}

} // namespace norvane
