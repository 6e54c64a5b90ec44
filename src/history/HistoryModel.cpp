/*
 * Presents the history as a flat table that loads page by page. SetQuery and Reload start again at
 * the first page, and fetchMore goes on from the id of the last row held while m_atEnd is false.
 * The entries stay as the store gave them; data turns them into text when asked, so a new language
 * needs no new reading.
 */
#include "history/HistoryModel.h"

#include "history/HistoryText.h"
#include "translation/LangHelper.h"

#include <QFile>

HistoryModel::HistoryModel(const HistoryStore &store, QObject *parent) : QAbstractTableModel(parent), m_store(store)
{
    Reload();
}

void HistoryModel::SetQuery(const HistoryQuery &query)
{
    m_query = query;
    Reload();
}

void HistoryModel::Reload()
{
    beginResetModel();
    m_entries = m_store.Entries(m_query, 0, PageSize);
    // A page that is not full is the last. If the entries end exactly at a page's edge, one more
    // fetch comes back empty and settles it.
    m_atEnd = m_entries.size() < PageSize;
    endResetModel();
}

void HistoryModel::SetLanguage(const QString &language)
{
    m_language = language;
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
    if (!m_entries.isEmpty())
        emit dataChanged(index(0, What), index(int(m_entries.size()) - 1, What));
}

QString HistoryModel::FolderOf(int row) const
{
    const HistoryEntry &entry = m_entries.at(row);
    // A moved file now lies in its target folder; for any other outcome the source is given. The
    // row must exist.
    return QFile::decodeName(entry.Outcome == HistoryOutcome::Moved ? entry.Target : entry.Source);
}

int HistoryModel::rowCount(const QModelIndex &parent) const
{
    // Cells have no children, so only the invalid root index has rows.
    return parent.isValid() ? 0 : int(m_entries.size());
}

int HistoryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant HistoryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    const HistoryEntry &entry = m_entries.at(index.row());
    switch (index.column()) {
    case When:
        return entry.Time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case What:
        return OutcomeText(entry.Outcome, m_language);
    case Name:
        return ShownBytes(entry.Name);
    case From:
        return ShownBytes(entry.Source);
    case To:
        return ShownBytes(entry.Target);
    case Why:
        return ReasonText(entry.Outcome, entry.Reason, m_language);
    default:
        return {};
    }
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    struct Title {
        const char *Key, *English;
    };
    // Indexed by section, so the order must match the column numbers that data switches on.
    static constexpr Title titles[ColumnCount] = {{"ActivityWhen", "When"}, {"ActivityWhat", "What"},
                                                  {"ActivityName", "File"}, {"ActivityFrom", "From"},
                                                  {"ActivityTo", "To"},     {"ActivityWhy", "Why"}};
    if (section < 0 || section >= ColumnCount)
        return {};
    return GetLangMessage(m_language, QString::fromLatin1(titles[section].Key), QString::fromLatin1(titles[section].English));
}

bool HistoryModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && !m_atEnd;
}

void HistoryModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    const QList<HistoryEntry> more = m_store.Entries(m_query, m_entries.isEmpty() ? 0 : m_entries.last().Id, PageSize);
    // Set before the early return, so that an empty page also stops further fetching;
    // beginInsertRows needs at least one row.
    m_atEnd = more.size() < PageSize;
    if (more.isEmpty())
        return;
    // The last row is inclusive: 200 rows held and 50 more give 200 to 249.
    beginInsertRows({}, int(m_entries.size()), int(m_entries.size() + more.size()) - 1);
    m_entries.append(more);
    endInsertRows();
}
