#include "common/collationranks.h"

#include "common/collation.h"

#include <QCollatorSortKey>
#include <QHash>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <numeric>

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

// The distinct texts whose hash falls to one share of the work, each with its collation key.
struct Share
{
    std::vector<QCollatorSortKey> keys;
    size_t offset = 0; // of its first text among all distinct texts
};

} // namespace

std::vector<int> collationRanks(const std::vector<QString>& texts, QThreadPool* pool)
{
    if (!pool)
        pool = QThreadPool::globalInstance();
    const size_t rows = texts.size();
    // A long list is split by the texts' hashes, so that equal texts meet in the same share and each share
    // finds its distinct texts and collates them on its own thread (with its own collator); the caller's
    // thread takes part.
    const size_t shareCount = rows >= parallelTexts ? size_t(std::clamp(pool->maxThreadCount(), 1, 16)) : 1;
    std::vector<Share> shares(shareCount);
    std::vector<int> textOfRow(rows); // first within its share, then among all distinct texts
    std::vector<quint8> shareOfRow(rows, 0);
    const auto findDistinct = [&](size_t s) {
        Share& share = shares[s];
        QHash<QString, int> distinctIndex;
        const QCollator& collator = standardCollator();
        for (size_t row = 0; row < rows; ++row) {
            if (shareCount > 1 && qHash(texts[row]) % shareCount != s)
                continue;
            auto found = distinctIndex.constFind(texts[row]);
            if (found == distinctIndex.cend()) {
                found = distinctIndex.insert(texts[row], int(share.keys.size()));
                share.keys.push_back(collator.sortKey(texts[row]));
            }
            textOfRow[row] = found.value();
            shareOfRow[row] = quint8(s);
        }
    };
    std::vector<size_t> shareIndexes(shareCount);
    std::iota(shareIndexes.begin(), shareIndexes.end(), size_t(0));
    if (shareCount == 1)
        findDistinct(0);
    else
        QtConcurrent::blockingMap(pool, shareIndexes, findDistinct);

    std::vector<const QCollatorSortKey*> keys;
    for (Share& share : shares) {
        share.offset = keys.size();
        for (const QCollatorSortKey& key : share.keys)
            keys.push_back(&key);
    }
    const size_t count = keys.size();
    const auto before = [&keys](int a, int b) { return keys[size_t(a)]->compare(*keys[size_t(b)]) < 0; };
    std::vector<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    if (shareCount == 1 || count < parallelTexts) {
        std::sort(order.begin(), order.end(), before);
    } else {
        // Pieces sorted side by side, then merged pairwise, each round's merges side by side.
        size_t width = (count + 7) / 8;
        auto pieces = chunks(count, width);
        QtConcurrent::blockingMap(pool, pieces, [&](const std::pair<size_t, size_t>& piece) {
            std::sort(order.begin() + qsizetype(piece.first), order.begin() + qsizetype(piece.second), before);
        });
        for (; width < count; width *= 2) {
            auto pairs = chunks(count, 2 * width);
            QtConcurrent::blockingMap(pool, pairs, [&](const std::pair<size_t, size_t>& pair) {
                const size_t middle = std::min(pair.second, pair.first + width);
                std::inplace_merge(order.begin() + qsizetype(pair.first), order.begin() + qsizetype(middle),
                                   order.begin() + qsizetype(pair.second), before);
            });
        }
    }
    std::vector<int> rankOfText(count);
    int current = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        if (i > 0 && keys[size_t(order[i - 1])]->compare(*keys[size_t(order[i])]) != 0)
            ++current;
        rankOfText[size_t(order[i])] = current;
    }
    // The collation keys are dropped side by side as well.
    keys = {};
    if (shareCount == 1)
        shares.front().keys = {};
    else
        QtConcurrent::blockingMap(pool, shares, [](Share& share) { share.keys = {}; });

    std::vector<int> rank(rows);
    for (size_t row = 0; row < rows; ++row)
        rank[row] = rankOfText[shares[shareOfRow[row]].offset + size_t(textOfRow[row])];
    return rank;
}

} // namespace norvane
