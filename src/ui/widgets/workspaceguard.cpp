/*
 * Decides from the store's present state and one flag taken at construction whether a sheet's
 * change may be saved, and remembers the last refusal shown so that errorText() can later take
 * that sentence off the error line.
 */
#include "widgets/workspaceguard.h"

#include "common/store.h"
#include "widgets/displaytext.h"

#include <QCoreApplication>

namespace norvane {

QString connectingText(const Store& store)
{
    //: In a page's footer and the window's status while a connection is made; %1 is the server's address.
    return QCoreApplication::translate("norvane::WorkspaceGuard", "Connecting to %1\u2026")
        .arg(displayText(store.connectingTo()));
}

// A null store counts as not demo, so such a guard does not give the refusal about replaced demo
// data later.
WorkspaceGuard::WorkspaceGuard(const Store* store)
    : m_openedOnDemo(store && store->isDemo())
{
}

std::optional<QString> WorkspaceGuard::refusal(const Store* store) const
{
    if (!store)
        return std::nullopt;
    // Tested before the demo check, so a running connect refuses the change whatever the sheet was
    // opened on.
    if (store->isConnecting())
        //: %1 is the server's address.
        return QCoreApplication::translate("norvane::WorkspaceGuard", "Saving waits until Norvane has connected to %1.")
            .arg(displayText(store->connectingTo()));
    if (m_openedOnDemo && !store->isDemo())
        return QCoreApplication::translate("norvane::WorkspaceGuard",
                                           "This was opened on the demo data, which the server's data has now "
                                           "replaced: nothing can be saved here. Close it and make the change on "
                                           "the server's list.");
    return std::nullopt;
}

QString WorkspaceGuard::errorText(const QString& shown, const std::optional<QString>& refusal)
{
    if (refusal) {
        m_shownRefusal = *refusal;
        return *refusal;
    }
    // Only a text equal to the stored refusal is taken away; an error the sheet has set since
    // passes through.
    if (!m_shownRefusal.isEmpty() && shown == m_shownRefusal) {
        m_shownRefusal.clear();
        return QString();
    }
    return shown;
}

} // namespace norvane
