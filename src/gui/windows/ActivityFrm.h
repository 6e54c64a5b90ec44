#pragma once

#include "core/history/HistoryStore.h"

#include <QWidget>

#include <optional>

class HistoryModel;
class HistoryReader;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

// The Activity window: the history of every file and run, newest first,
// filtered by task and outcome and searched by file name; a row's folder
// opens from it. It shows and forwards; the model holds the entries.
class TFrmActivity : public QWidget {
    Q_OBJECT
public:
    // The rows are read through the reader, on its thread.
    TFrmActivity(HistoryStore &store, HistoryReader &reader, QWidget *parent = nullptr);
    ~TFrmActivity() override;

    // Shows the window in the language, with the newest entries of the task
    // (a history task id; 0 for every task). A hidden window opens centred
    // on the anchor window (null: on the screen), no larger than the screen.
    void ShowFor(const QString &language, qint64 task = 0, const QWidget *anchor = nullptr);
    // Shows the problems of the task, as a click on its notice asks: every
    // entry of the task, no search, the problem's row selected once the rows
    // are read (where the history no longer has it, the latest problem's).
    void ShowProblemsOf(const QString &language, qint64 task, const UserProblem &problem = {},
                        const QWidget *anchor = nullptr);
    HistoryModel &Model() const { return *m_model; }

private:
    void Retranslate();
    void FillTaskFilter(qint64 selected);
    void ApplyFilters();
    // Each column as wide as its texts, up to a limit, the last one taking the rest.
    void SizeColumns();
    // Selects the row of the problem a notice told of, once the rows are read.
    void SelectProblem(const UserProblem &problem);
    void btnOpenFolderClick();

    HistoryStore &m_store;
    HistoryModel *m_model;
    QString m_language;
    std::optional<UserProblem> m_problemToSelect;
    QLabel *lblTaskFilter, *lblOutcomeFilter, *lblSearch;
    QComboBox *cbTaskFilter, *cbOutcomeFilter;
    QLineEdit *edSearch;
    QPushButton *btnRefresh, *btnOpenFolder;
    QTableView *tvHistory;
};

extern TFrmActivity *FrmActivity;
