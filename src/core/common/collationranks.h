#pragma once

#include <QString>
#include <QThreadPool>
#include <vector>

namespace norvane {

// Dense positions of texts in the standard collation order: equal texts (and texts the collator holds
// equal) share a position, so sorting rows compares integers. Each distinct text is collated once, which
// matters for columns where many rows repeat a few texts; the collation keys are dropped before returning.
// A long list is ranked in pieces on the given pool (the global one unless told), with the calling thread
// taking part.
std::vector<int> collationRanks(const std::vector<QString>& texts, QThreadPool* pool = nullptr);

} // namespace norvane
