#pragma once

#include "core/history/HistoryStore.h"

#include <QAbstractTableModel>

#include <atomic>
#include <memory>

class HistoryReader;

// The history as a table, one row per task, file, outcome and reason, the
// one seen last first: task, last and first time seen, how often, what,
// name, why, from, to. The history keeps every entry; only the table groups
// them. Rows are fetched a page at a time as the view scrolls down. The
// queries run on the reader's thread: the table fills when they answer, and
// the window goes on meanwhile. Nothing is asked before the first query is
// set: a window kept hidden costs the reader nothing.
class HistoryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Task, When, FirstSeen, Count, What, Name, Why, From, To, ColumnCount };
    static constexpr int PageSize = 200;

    explicit HistoryModel(HistoryReader &reader, QObject *parent = nullptr);

    // Asks for the entries that match, from the newest; the rows shown stay
    // until the answer replaces them.
    void SetQuery(const HistoryQuery &query);
    HistoryQuery Query() const { return m_query; }
    // Asks for the newest entries again, with the same query.
    void Reload();
    // Whether a query or a page has been asked for and not answered yet.
    bool IsWaiting() const { return m_waiting; }
    void SetLanguage(const QString &language);
    // The newest entry of the row's group.
    const HistoryEntry &Entry(int row) const { return m_groups.at(row).Latest; }
    const HistoryGroup &Group(int row) const { return m_groups.at(row); }
    // The folder a row's file is in now: the target for a moved file, else the source.
    QString FolderOf(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

signals:
    // The rows of the query asked for last are shown (its first page, or one more).
    void Answered();

private:
    // Asks for a page of groups older than beforeId (0: the first page) of the current query.
    void AskPage(qint64 beforeId);
    void TakePage(const QList<HistoryGroup> &page, bool first);

    HistoryReader &m_reader;
    HistoryQuery m_query;
    QString m_language = QStringLiteral("English");
    QList<HistoryGroup> m_groups;
    bool m_atEnd = true; // nothing more to fetch before a query
    bool m_waiting = false;
    // The query asked for last, counted; shared with the reader's thread, which
    // passes over a query asked for before it.
    std::shared_ptr<std::atomic<quint64>> m_queryNumber = std::make_shared<std::atomic<quint64>>(0);
};
