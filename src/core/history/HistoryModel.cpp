/*
 * Fills a table from the history one page at a time, with the queries run by the reader. SetQuery
 * and Reload raise the query number and ask for the first page, fetchMore asks for the next, and
 * TakePage puts the answer into m_groups, from which the view's calls are served. A request
 * carries the number it was made under, and an answer whose number is no longer the latest is
 * dropped, so rows of two queries do not mix.
 */
#include "core/history/HistoryModel.h"

#include "core/history/HistoryReader.h"
#include "core/history/HistoryText.h"
#include "core/history/MoverReasons.h"
#include "core/platform/PathBytes.h"
#include "core/translation/LangHelper.h"

#include <QPointer>

HistoryModel::HistoryModel(HistoryReader &reader, QObject *parent) : QAbstractTableModel(parent), m_reader(reader) {}

void HistoryModel::SetQuery(const HistoryQuery &query)
{
    m_query = query;
    Reload();
}

void HistoryModel::Reload()
{
    // Outdates the requests still on their way, further pages of the old query included.
    ++*m_queryNumber;
    AskPage(0);
}

void HistoryModel::AskPage(qint64 beforeId)
{
    m_waiting = true;
    // The number and the query are copied, as the lambda runs on the reader's thread while this
    // object may change. The counter is held through its shared pointer, so it can be read even
    // after the model is gone.
    const quint64 number = *m_queryNumber;
    m_reader.Ask([model = QPointer(this), latest = m_queryNumber, number, query = m_query,
                  beforeId](const HistoryStore &store) -> HistoryReader::Answer {
        // A query asked for again meanwhile: this one's answer would go unseen.
        if (*latest != number)
            return {};
        // The model is looked at on its own thread only, where the answer runs.
        return [model, latest, number, page = store.Groups(query, beforeId, PageSize), first = beforeId == 0] {
            // Checked again, as a newer query may have come while this one ran. A dropped answer
            // leaves m_waiting set; the newest one clears it.
            if (model && *latest == number)
                model->TakePage(page, first);
        };
    });
}

void HistoryModel::TakePage(const QList<HistoryGroup> &page, bool first)
{
    m_waiting = false;
    // A full page may still be the last: with exactly 200 groups, the next page comes back empty
    // and ends the fetching.
    m_atEnd = page.size() < PageSize;
    if (first) {
        beginResetModel();
        m_groups = page;
        endResetModel();
    } else if (!page.isEmpty()) {
        // The view must be told the row numbers before the list grows: 200 rows held and 50 new
        // ones give 200 to 249.
        beginInsertRows({}, int(m_groups.size()), int(m_groups.size() + page.size()) - 1);
        m_groups.append(page);
        endInsertRows();
    }
    emit Answered();
}

void HistoryModel::SetLanguage(const QString &language)
{
    m_language = language;
    // Translated text is made in data and headerData on each call, so telling the view to ask
    // again is enough.
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
    if (!m_groups.isEmpty())
        emit dataChanged(index(0, 0), index(int(m_groups.size()) - 1, ColumnCount - 1));
}

QString HistoryModel::FolderOf(int row) const
{
    const HistoryEntry &entry = m_groups.at(row).Latest;
    return PathOfBytes(entry.Outcome == HistoryOutcome::Moved ? entry.Target : entry.Source);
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
        // Without a slot number above 0 the cell stays empty.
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
    // In the order of Column, as section is the index.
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
    return !parent.isValid() && !m_atEnd && !m_waiting;
}

void HistoryModel::fetchMore(const QModelIndex &parent)
{
    // The id of the last row's newest entry is the bound for the next page. The check also covers
    // a direct call, so a page is not asked for twice while one is awaited.
    if (canFetchMore(parent))
        AskPage(m_groups.isEmpty() ? 0 : m_groups.last().Latest.Id);
}
