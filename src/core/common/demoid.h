#pragma once

#include <QList>
#include <QtGlobal>
#include <algorithm>
#include <limits>

namespace norvane {

// The id for a new item of a demo list: one more than the largest id, or 1 for an empty list. Once the
// largest is the greatest id there is, the lowest free id from 1 up, so that the arithmetic never overflows
// and no new item takes another's id. Items are anything with an integer `id`.
template <typename Items> qint64 nextDemoId(const Items& items)
{
    qint64 largest = 0;
    for (const auto& existing : items)
        largest = std::max(largest, existing.id);
    if (largest < std::numeric_limits<qint64>::max())
        return largest + 1;
    QList<qint64> taken;
    taken.reserve(items.size());
    for (const auto& existing : items) {
        if (existing.id >= 1)
            taken.append(existing.id);
    }
    std::sort(taken.begin(), taken.end());
    qint64 candidate = 1;
    for (qint64 id : std::as_const(taken)) {
        if (id > candidate)
            break;
        if (id == candidate)
            ++candidate;
    }
    return candidate;
}

} // namespace norvane
