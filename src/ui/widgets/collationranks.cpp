#include "widgets/collationranks.h"

#include "common/collation.h"

#include <QCollatorSortKey>
#include <QHash>
#include <algorithm>
#include <numeric>

namespace norvane {

std::vector<int> collationRanks(const std::vector<QString>& texts)
{
    // Each row points at its text among the distinct ones.
    QHash<QString, int> distinctIndex;
    std::vector<int> textOfRow(texts.size());
    std::vector<QCollatorSortKey> keys;
    const QCollator& collator = standardCollator();
    for (size_t row = 0; row < texts.size(); ++row) {
        auto found = distinctIndex.constFind(texts[row]);
        if (found == distinctIndex.cend()) {
            found = distinctIndex.insert(texts[row], int(keys.size()));
            keys.push_back(collator.sortKey(texts[row]));
        }
        textOfRow[row] = found.value();
    }
    distinctIndex = {};

    std::vector<int> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&keys](int a, int b) { return keys[size_t(a)].compare(keys[size_t(b)]) < 0; });
    std::vector<int> rankOfText(keys.size());
    int current = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        if (i > 0 && keys[size_t(order[i - 1])].compare(keys[size_t(order[i])]) != 0)
            ++current;
        rankOfText[size_t(order[i])] = current;
    }

    std::vector<int> rank(texts.size());
    for (size_t row = 0; row < texts.size(); ++row)
        rank[row] = rankOfText[size_t(textOfRow[row])];
    return rank;
}

} // namespace norvane
