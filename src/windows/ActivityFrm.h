#pragma once

#include <QWidget>

class HistoryModel;
class HistoryStore;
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
    explicit TFrmActivity(HistoryStore &store, QWidget *parent = nullptr);
    ~TFrmActivity() override;

    // Shows the window in the language, with the newest entries of the task
    // (a history task id; 0 for every task).
    void ShowFor(const QString &language, qint64 task = 0);
    HistoryModel &Model() const { return *m_model; }

private:
    void Retranslate();
    void FillTaskFilter(qint64 selected);
    void ApplyFilters();
    void btnOpenFolderClick();

    HistoryStore &m_store;
    HistoryModel *m_model;
    QString m_language;
    QLabel *lblTaskFilter, *lblOutcomeFilter, *lblSearch;
    QComboBox *cbTaskFilter, *cbOutcomeFilter;
    QLineEdit *edSearch;
    QPushButton *btnRefresh, *btnOpenFolder;
    QTableView *tvHistory;
};

extern TFrmActivity *FrmActivity;
