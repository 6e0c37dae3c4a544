#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

namespace norvane {

// One line of a store's session activity log; lives only for the run.
struct ActivityEntry
{
    QUuid id;
    QString title;
    QString detail;
    QDateTime date;

    // A new entry with a random id, stamped now.
    static ActivityEntry make(QString title, QString detail);
};

} // namespace norvane
