#include "widgets/collationranks.h"

#include "common/collation.h"

#include <QCollatorSortKey>
#include <QHash>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <numeric>
#include <optional>

namespace norvane {

namespace {

// Below this many texts one thread collates them faster than several.
constexpr size_t parallelTexts = 4096;

// [begin, end) ranges of at most `size` items covering 0..count.
std::vector<std::pair<size_t, size_t>> chunks(size_t count, size_t size)
{
    std::vector<std::pair<size_t, size_t>> ranges;
    for (size_t begin = 0; begin < count; begin += size)
        ranges.emplace_back(begin, std::min(count, begin + size));
    return ranges;
}

} // namespace

std::vector<int> collationRanks(const std::vector<QString>& texts)
{
    // Each row points at its text among the distinct ones.
    QHash<QString, int> distinctIndex;
    distinctIndex.reserve(qsizetype(texts.size()));
    std::vector<int> textOfRow(texts.size());
    std::vector<QString> distinct;
    for (size_t row = 0; row < texts.size(); ++row) {
        auto found = distinctIndex.constFind(texts[row]);
        if (found == distinctIndex.cend()) {
            found = distinctIndex.insert(texts[row], int(distinct.size()));
            distinct.push_back(texts[row]);
        }
        textOfRow[row] = found.value();
    }
    distinctIndex = {};

    // The collation keys, and the order of the distinct texts by them. For a long list both are made in
    // pieces on the thread pool (each thread with its own collator); the caller's thread takes part.
    const size_t count = distinct.size();
    const bool parallel = count >= parallelTexts;
    std::vector<QCollatorSortKey> keys;
    keys.reserve(count);
    if (!parallel) {
        for (const QString& text : distinct)
            keys.push_back(standardCollator().sortKey(text));
    } else {
        std::vector<std::optional<QCollatorSortKey>> made(count);
        auto pieces = chunks(count, 2048);
        QtConcurrent::blockingMap(pieces, [&](const std::pair<size_t, size_t>& piece) {
            const QCollator& collator = standardCollator();
            for (size_t i = piece.first; i < piece.second; ++i)
                made[i].emplace(collator.sortKey(distinct[i]));
        });
        for (std::optional<QCollatorSortKey>& key : made)
            keys.push_back(std::move(*key));
    }
    distinct = {};

    const auto before = [&keys](int a, int b) { return keys[size_t(a)].compare(keys[size_t(b)]) < 0; };
    std::vector<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    if (!parallel) {
        std::sort(order.begin(), order.end(), before);
    } else {
        // Pieces sorted side by side, then merged pairwise, each round's merges side by side.
        size_t width = (count + 7) / 8;
        auto pieces = chunks(count, width);
        QtConcurrent::blockingMap(pieces, [&](const std::pair<size_t, size_t>& piece) {
            std::sort(order.begin() + qsizetype(piece.first), order.begin() + qsizetype(piece.second), before);
        });
        for (; width < count; width *= 2) {
            auto pairs = chunks(count, 2 * width);
            QtConcurrent::blockingMap(pairs, [&](const std::pair<size_t, size_t>& pair) {
                const size_t middle = std::min(pair.second, pair.first + width);
                std::inplace_merge(order.begin() + qsizetype(pair.first), order.begin() + qsizetype(middle),
                                   order.begin() + qsizetype(pair.second), before);
            });
        }
    }
    std::vector<int> rankOfText(count);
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
