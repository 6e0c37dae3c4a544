/*
 * Builds a complete row set from the store's record list and then serves display, lookup, search
 * and sorting from it without asking the store again. While the model is active, each change of
 * the records rebuilds everything inside a model reset; while it is inactive, changes are ignored,
 * and activation catches up with one reload. The rows, the id map, the joined search text and its
 * start offsets describe the same list and must be rebuilt or emptied together. Row numbers are
 * therefore valid only until the next reset, whereas record ids can be looked up again afterwards.
 */
#include "dns/dnsrecordtablemodel.h"

#include "common/collation.h"
#include "common/collationranks.h"
#include "common/freedmemory.h"
#include "unifi/unifistore.h"
#include "widgets/displaytext.h"
#include "widgets/icons.h"
#include "widgets/theme.h"

#include <QBrush>
#include <QGuiApplication>
#include <QStringMatcher>
#include <algorithm>

namespace norvane {

DNSRecordTableModel::DNSRecordTableModel(UniFiStore* store, QObject* parent, bool active)
    : QAbstractTableModel(parent)
    , m_store(store)
    , m_active(active)
    , m_enabledIcon(symbolIcon(QStringLiteral("checkmark.circle")))
    , m_disabledIcon(symbolIcon(QStringLiteral("minus.circle")))
{
    connect(m_store, &UniFiStore::recordsChanged, this, [this] {
        // Nothing is lost by ignoring the signal here, because setActive(true) reads the store's
        // current list.
        if (!m_active)
            return;
        beginResetModel();
        reload();
        endResetModel();
    });
    if (m_active)
        reload();
}

DNSRecordTableModel::~DNSRecordTableModel() = default;

void DNSRecordTableModel::setActive(bool active)
{
    if (active == m_active)
        return;
    // The flag and the rows change between the two reset calls, so a view never sees a row count
    // that disagrees with its data.
    beginResetModel();
    m_active = active;
    if (active) {
        reload();
    } else {
        // Give the memory back, not just the rows.
        std::vector<Row>().swap(m_rows);
        m_rowOfID = {};
        m_searchText = QString();
        std::vector<qsizetype>().swap(m_searchStarts);
    }
    endResetModel();
}

namespace {
// From this many records the memory freed by decoding them is worth handing back.
constexpr size_t largeListRows = 1000;
} // namespace

// Replaces all row data, so a caller must wrap it in a model reset once views can be attached; the
// constructor calls it bare because nothing can be connected yet.
void DNSRecordTableModel::reload()
{
    const QList<DNSRecord>& records = m_store->records();
    const size_t count = size_t(records.size());
    m_rows.clear();
    m_rows.reserve(count);
    m_rowOfID.clear();
    m_rowOfID.reserve(qsizetype(count));
    m_searchText.clear();
    m_searchStarts.clear();
    m_searchStarts.reserve(count);
    const QString secondsFormat = tr("%1 s");
    const QString noTTL = tr("—");
    // Few distinct TTLs serve many records: each text is made once and shared by its rows.
    QHash<qint64, QString> ttlTexts;
    for (const DNSRecord& record : records) {
        Row row;
        row.id = record.id;
        row.domainName = record.domainName();
        row.recordType = record.recordType();
        row.value = record.value();
        // This tests whether a TTL is present, not its value: a TTL of 0 shows as "0 s", and only
        // a missing one shows the dash.
        if (record.ttlSeconds) {
            auto ttl = ttlTexts.find(*record.ttlSeconds);
            if (ttl == ttlTexts.end())
                ttl = ttlTexts.insert(*record.ttlSeconds, secondsFormat.arg(*record.ttlSeconds));
            row.ttl = *ttl;
        } else {
            row.ttl = noTTL;
        }
        row.enabled = record.enabled;
        row.editable = record.kind().has_value();
        // A record without a kind is not checked, so its problem stays empty and it gets neither
        // the error colour nor an error tooltip.
        if (row.editable)
            row.problem = record.problem().value_or(QString());
        m_searchStarts.push_back(m_searchText.size());
        m_searchText += caseInsensitiveSearchForm(row.domainName) + QChar(u'\0') + caseInsensitiveSearchForm(row.value)
            + QChar(u'\0');
        if (!m_rowOfID.contains(row.id)) // the store looks ids up from the front, too
            m_rowOfID.insert(row.id, int(m_rows.size()));
        // This has to come last: the id map uses the size before the push as this row's index, and
        // the row's strings may be empty once moved from.
        m_rows.push_back(std::move(row));
    }
    // One column at a time, so that only one column's collation keys are alive at once.
    std::vector<QString> texts(count);
    // The member pointers choose which text to read and which rank to fill, so one buffer of texts
    // serves all three columns. Ranks are comparable only within one column and one reload.
    const auto rankColumn = [&](QString Row::*text, int Row::*rank) {
        for (size_t i = 0; i < count; ++i)
            texts[i] = m_rows[i].*text;
        const std::vector<int> ranks = collationRanks(texts);
        for (size_t i = 0; i < count; ++i)
            m_rows[i].*rank = ranks[i];
    };
    rankColumn(&Row::domainName, &Row::domainRank);
    rankColumn(&Row::recordType, &Row::typeRank);
    rankColumn(&Row::value, &Row::valueRank);
    // The text grew by appending without a reserve, so this drops the spare capacity it would
    // otherwise hold until the next reload.
    m_searchText.squeeze();
    if (count >= largeListRows)
        returnFreedMemorySoon();
}

int DNSRecordTableModel::rowCount(const QModelIndex& parent) const
{
    // A table row has no children; only the invisible root, an invalid parent, has rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int DNSRecordTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant DNSRecordTableModel::data(const QModelIndex& index, int role) const
{
    // After this check the row and column are in range for this model, so the row vector can be
    // indexed without a further test.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case DomainColumn:
            return displayName(row.domainName);
        case TypeColumn:
            return displayText(row.recordType);
        case ValueColumn:
            return displayText(row.value);
        case TTLColumn:
            return row.ttl;
        case StatusColumn:
            return row.enabled ? tr("Enabled") : tr("Disabled");
        }
        break;
    case Qt::ToolTipRole: {
        // An invalid record says why on every cell, in a paragraph of its own.
        const QString reason = toolTipText(row.problem);
        // Domain and Value give their full text followed by the reason; the other columns have a
        // tooltip only when there is a reason.
        if (index.column() == DomainColumn)
            return QString(toolTipText(displayName(row.domainName)) + reason);
        if (index.column() == ValueColumn)
            return QString(toolTipText(row.value) + reason);
        if (!reason.isEmpty())
            return reason;
        break;
    }
    case Qt::ForegroundRole:
        if (!row.problem.isEmpty())
            return QBrush(errorTextColor(QGuiApplication::palette()));
        break;
    case Qt::AccessibleDescriptionRole:
        if (!row.problem.isEmpty())
            return row.problem;
        break;
    case Qt::DecorationRole:
        if (index.column() == StatusColumn)
            return row.enabled ? m_enabledIcon : m_disabledIcon;
        break;
    case RecordIDRole:
        return row.id;
    case EditableRole:
        return row.editable;
    }
    return {};
}

QVariant DNSRecordTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case DomainColumn:
        return tr("Domain");
    case TypeColumn:
        return tr("Type");
    case ValueColumn:
        return tr("Value");
    case TTLColumn:
        return tr("TTL");
    case StatusColumn:
        return tr("Status");
    }
    return {};
}

bool DNSRecordTableModel::isSortable(int column)
{
    // These are the columns for which compare() has a rank. A column added here needs a rank in
    // Row, a rankColumn() call in reload() and a case in compare().
    return column == DomainColumn || column == TypeColumn || column == ValueColumn;
}

QString DNSRecordTableModel::recordID(int row) const
{
    if (row < 0 || size_t(row) >= m_rows.size())
        return {};
    return m_rows[size_t(row)].id;
}

int DNSRecordTableModel::rowOf(const QString& recordID) const
{
    return m_rowOfID.value(recordID, -1);
}

void DNSRecordTableModel::findMatches(const QString& foldedSearch, std::vector<char>& rows) const
{
    rows.assign(m_rows.size(), foldedSearch.isEmpty() ? 1 : 0);
    if (foldedSearch.isEmpty())
        return;
    if (foldedSearch.contains(QChar(u'\0'))) {
        // The separator itself is searched for: look at each text on its own (no one types this).
        for (size_t row = 0; row < m_rows.size(); ++row)
            rows[row] = caseInsensitiveSearchForm(m_rows[row].domainName).contains(foldedSearch)
                || caseInsensitiveSearchForm(m_rows[row].value).contains(foldedSearch);
        return;
    }
    // A search text without a NUL cannot match across a separator, so a hit in the joined text
    // lies wholly within one domain name or one value.
    const QStringMatcher matcher(foldedSearch);
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = matcher.indexIn(m_searchText, from);
        if (at < 0)
            return;
        // The row whose texts hold the match; one hit is enough for a row, so go on at the next one.
        const auto next = std::upper_bound(m_searchStarts.begin(), m_searchStarts.end(), at);
        // With starts 0, 15 and 30, a hit at 17 makes upper_bound point to 30, at position 2, so
        // row 1 is marked and the scan resumes at 30. The first start is 0, so the position is at
        // least 1 and the subtraction cannot go below row 0.
        rows[size_t(next - m_searchStarts.begin() - 1)] = 1;
        if (next == m_searchStarts.end())
            return;
        from = *next;
    }
}

// Both rows must be valid, as they are not checked here. Only the sign of the result has a
// meaning, not its size.
int DNSRecordTableModel::compare(int leftRow, int rightRow, int column) const
{
    const Row& left = m_rows[size_t(leftRow)];
    const Row& right = m_rows[size_t(rightRow)];
    switch (column) {
    case DomainColumn:
        return left.domainRank - right.domainRank;
    case TypeColumn:
        return left.typeRank - right.typeRank;
    case ValueColumn:
        return left.valueRank - right.valueRank;
    }
    // A column without a rank counts as a tie, which leaves the decision to the next sort key or
    // to the source order.
    return 0;
}

} // namespace norvane
