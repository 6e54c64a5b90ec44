#include "core/history/HistoryModel.h"

#include "core/history/HistoryText.h"
#include "core/history/MoverReasons.h"
#include "core/translation/LangHelper.h"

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
    m_groups = m_store.Groups(m_query, 0, PageSize);
    m_atEnd = m_groups.size() < PageSize;
    endResetModel();
}

void HistoryModel::SetLanguage(const QString &language)
{
    m_language = language;
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
    if (!m_groups.isEmpty())
        emit dataChanged(index(0, 0), index(int(m_groups.size()) - 1, ColumnCount - 1));
}

QString HistoryModel::FolderOf(int row) const
{
    const HistoryEntry &entry = m_groups.at(row).Latest;
    return QFile::decodeName(entry.Outcome == HistoryOutcome::Moved ? entry.Target : entry.Source);
}

int HistoryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_groups.size());
}

int HistoryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant HistoryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_groups.size())
        return {};
    if (role == Qt::TextAlignmentRole && index.column() == Count)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    const HistoryGroup &group = m_groups.at(index.row());
    const HistoryEntry &entry = group.Latest;
    const auto shownTime = [](const QDateTime &time) { return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); };
    switch (index.column()) {
    case Task:
        return group.Slot > 0 ? QVariant(group.Slot) : QVariant();
    case When:
        return shownTime(entry.Time);
    case FirstSeen:
        return shownTime(group.First);
    case Count:
        return group.Count;
    case What:
        return OutcomeText(entry.Outcome, m_language);
    case Name:
        return ShownBytes(entry.Name);
    case From:
        return ShownBytes(entry.Source);
    case To:
        return ShownBytes(entry.Target);
    case Why:
        // A moved file's reason is the name it arrived under; the others are the mover's words, told in the language.
        return entry.Outcome == HistoryOutcome::Moved
                   ? ReasonText(entry.Outcome, entry.Reason, m_language)
                   : TellReason(entry.Reason, entry.ReasonCode, m_language).WithDetail(m_language);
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
    static constexpr Title titles[ColumnCount] = {
        {"ActivityTaskColumn", "Task"}, {"ActivityWhen", "Last seen"}, {"ActivityFirstSeen", "First seen"},
        {"ActivityCount", "Times"},     {"ActivityWhat", "What"},      {"ActivityName", "File"},
        {"ActivityWhy", "Why"},         {"ActivityFrom", "From"},      {"ActivityTo", "To"}};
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
    const QList<HistoryGroup> more = m_store.Groups(m_query, m_groups.isEmpty() ? 0 : m_groups.last().Latest.Id, PageSize);
    m_atEnd = more.size() < PageSize;
    if (more.isEmpty())
        return;
    beginInsertRows({}, int(m_groups.size()), int(m_groups.size() + more.size()) - 1);
    m_groups.append(more);
    endInsertRows();
}
