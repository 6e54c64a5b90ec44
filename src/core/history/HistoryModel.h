#pragma once

#include "core/history/HistoryStore.h"

#include <QAbstractTableModel>

// The history as a table, one row per task, file, outcome and reason, the
// one seen last first: task, last and first time seen, how often, what,
// name, why, from, to. The history keeps every entry; only the table groups
// them. Rows are fetched a page at a time as the view scrolls down.
class HistoryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Task, When, FirstSeen, Count, What, Name, Why, From, To, ColumnCount };
    static constexpr int PageSize = 200;

    explicit HistoryModel(const HistoryStore &store, QObject *parent = nullptr);

    // Shows the entries that match, from the newest.
    void SetQuery(const HistoryQuery &query);
    HistoryQuery Query() const { return m_query; }
    // Shows the newest entries again, with the same query.
    void Reload();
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

private:
    const HistoryStore &m_store;
    HistoryQuery m_query;
    QString m_language = QStringLiteral("English");
    QList<HistoryGroup> m_groups;
    bool m_atEnd = false;
};
