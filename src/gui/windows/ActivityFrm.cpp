/*
 * Shows the recorded history in a table narrowed by a task box, an outcome box and a search text.
 * A change to one of them leads to ApplyFilters, which hands all three values to the model as one
 * query. The rows come back through the model's signals, which size the columns and select a row
 * that is waiting to be selected. ShowFor is the way in for a plain showing, and ShowProblemsOf
 * goes through it for a notice. Both rely on m_language being set before texts are looked up.
 */
#include "gui/windows/ActivityFrm.h"

#include "core/history/HistoryModel.h"
#include "core/history/HistoryText.h"
#include "core/history/TaskResult.h"
#include "core/translation/LangHelper.h"
#include "gui/widgets/ErrorHandler.h"
#include "gui/widgets/Form.h"
#include "gui/windows/AccessKeys.h"
#include "gui/windows/Dialog.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

// Set and cleared by ApplicationWindows, which owns the window; the constructor here does not
// touch it.
TFrmActivity *FrmActivity = nullptr;

namespace {

constexpr QSize InitialSize(900, 480);
// A column sized to its texts is no wider than this; a long name is cut, its tooltip whole.
constexpr int MaxColumnWidth = 320;

// The outcome filter's entries: language key, English text, outcomes shown.
struct OutcomeFilter {
    const char *Key, *English;
    // One bit for each outcome to show, so one entry can cover several; 0 sets no bit and stands
    // for no narrowing.
    quint32 Outcomes;
};
// The order here is the order of the box's rows: Retranslate writes caption i to row i, and
// ShowProblemsOf picks row 0 to lift the filter, so Everything must stay first.
constexpr OutcomeFilter OutcomeFilters[] = {
    {"ActivityShowAll", "Everything", 0},
    {"ActivityShowMoved", "Moved", OutcomeBit(HistoryOutcome::Moved)},
    {"ActivityShowLeft", "Left for the next run", OutcomeBit(HistoryOutcome::InUse) | OutcomeBit(HistoryOutcome::TooNew)},
    {"ActivityShowClash", "Name clashes", OutcomeBit(HistoryOutcome::Clash)},
    {"ActivityShowFailed", "Failures",
     OutcomeBit(HistoryOutcome::Failed) | OutcomeBit(HistoryOutcome::RunFailed) | OutcomeBit(HistoryOutcome::CutShort) |
         OutcomeBit(HistoryOutcome::Unrecorded)},
    {"ActivityShowRuns", "Notes on runs", OutcomeBit(HistoryOutcome::Notice) | OutcomeBit(HistoryOutcome::StillRunning)},
};

} // namespace

TFrmActivity::TFrmActivity(HistoryStore &store, HistoryReader &reader, QWidget *parent)
    : QWidget(parent), m_store(store), m_model(new HistoryModel(reader, this))
{
    setObjectName(QStringLiteral("FrmActivity"));
    setWindowIcon(QIcon(QStringLiteral(":/tovrane/icon.png")));
    // Closing this window does not count towards Qt's quitting when the last window closes.
    setAttribute(Qt::WA_QuitOnClose, false);
    // Names the widget and makes the window its owner, then hands back the same pointer with its
    // exact type for the member.
    const auto named = [this](auto *widget, const char *name) {
        widget->setObjectName(QString::fromLatin1(name));
        widget->setParent(this);
        return widget;
    };
    lblTaskFilter = named(new QLabel, "lblTaskFilter");
    cbTaskFilter = named(new QComboBox, "cbTaskFilter");
    lblOutcomeFilter = named(new QLabel, "lblOutcomeFilter");
    cbOutcomeFilter = named(new QComboBox, "cbOutcomeFilter");
    lblSearch = named(new QLabel, "lblSearch");
    edSearch = named(new QLineEdit, "edSearch");
    btnRefresh = named(new QPushButton, "btnRefresh");
    tvHistory = named(new QTableView, "tvHistory");
    btnOpenFolder = named(new QPushButton, "btnOpenFolder");
    // The rows start without captions, which Retranslate fills in; the mask travels as item data,
    // where ApplyFilters reads it back.
    for (const OutcomeFilter &filter : OutcomeFilters)
        cbOutcomeFilter->addItem(QString(), filter.Outcomes);
    // A task's long folders would widen the window past the screen: the list shows them whole.
    cbTaskFilter->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbTaskFilter->setMinimumContentsLength(24);
    edSearch->setClearButtonEnabled(true);
    lblTaskFilter->setBuddy(cbTaskFilter);
    lblOutcomeFilter->setBuddy(cbOutcomeFilter);
    lblSearch->setBuddy(edSearch);

    tvHistory->setModel(m_model);
    tvHistory->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvHistory->setSelectionMode(QAbstractItemView::SingleSelection);
    tvHistory->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvHistory->setWordWrap(false);
    tvHistory->verticalHeader()->hide();
    tvHistory->horizontalHeader()->setStretchLastSection(true);
    tvHistory->setTextElideMode(Qt::ElideMiddle);
    // Rows can arrive after a query is set, so the widths are worked out again whenever rows come
    // in, not once here.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] { SizeColumns(); });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { SizeColumns(); });
    connect(m_model, &HistoryModel::Answered, this, [this] {
        // The exchange empties the field before the row is selected, so one answer uses the
        // request up and later answers leave the user's selection alone.
        if (m_problemToSelect)
            SelectProblem(*std::exchange(m_problemToSelect, std::nullopt));
    });

    auto *filters = new QHBoxLayout;
    for (QWidget *widget : std::initializer_list<QWidget *>{lblTaskFilter, cbTaskFilter, lblOutcomeFilter, cbOutcomeFilter,
                                                            lblSearch, edSearch, btnRefresh})
        filters->addWidget(widget);
    filters->setStretchFactor(edSearch, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOpenFolder);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(tvHistory);
    layout->addLayout(buttons);
    resize(InitialSize);
    CloseOnEscape(this);

    // The activated signal comes from a user's choice, not from setCurrentIndex, so code that
    // resets a box must call ApplyFilters itself. The textChanged signal also comes from changes
    // made by code.
    connect(cbTaskFilter, &QComboBox::activated, this, Guarded([this] { ApplyFilters(); }));
    connect(cbOutcomeFilter, &QComboBox::activated, this, Guarded([this] { ApplyFilters(); }));
    connect(edSearch, &QLineEdit::textChanged, this, Guarded([this] { ApplyFilters(); }));
    connect(btnRefresh, &QPushButton::clicked, this, Guarded([this] {
                // The chosen id is read before the refill clears the box, so a refresh keeps the
                // task as long as the store still lists it.
                FillTaskFilter(cbTaskFilter->currentData().toLongLong());
                ApplyFilters();
            }));
    connect(btnOpenFolder, &QPushButton::clicked, this, Guarded([this] { btnOpenFolderClick(); }));
    connect(tvHistory, &QTableView::doubleClicked, this, Guarded([this] { btnOpenFolderClick(); }));
    m_language = QStringLiteral("English");
    Retranslate();
    // The keys come from the English captions, whatever language the window shows later.
    AssignAccessKeys(this);
    FillTaskFilter(0);
}

// The model and the widgets are children of the window and go with it, so nothing is deleted by
// hand.
TFrmActivity::~TFrmActivity() = default;

// The language comes first because the refill of the task box uses it, and the query comes after
// the refill because it reads the box's choice. The outcome and search filters stay as they were.
void TFrmActivity::ShowFor(const QString &language, qint64 task, const QWidget *anchor)
{
    m_language = language;
    Retranslate();
    FillTaskFilter(task);
    ApplyFilters();
    // A window already on screen keeps the place the user gave it.
    if (!isVisible())
        PlaceOver(this, InitialSize, anchor);
    ShowForm(this);
}

void TFrmActivity::ShowProblemsOf(const QString &language, qint64 task, const UserProblem &problem, const QWidget *anchor)
{
    // An earlier search or filter could hide the very problem the notice told of.
    cbOutcomeFilter->setCurrentIndex(0);
    // Clearing the box would otherwise send textChanged and start a query for the task chosen
    // before; ShowFor sends the right one.
    const QSignalBlocker quiet(edSearch);
    edSearch->clear();
    ShowFor(language, task, anchor);
    // Set after ShowFor, so that an answer arriving while it runs cannot use the request up; a
    // newer notice replaces a request still waiting.
    m_problemToSelect = problem;
}

// Looks through the rows the model holds now, first for the exact problem, then for the first row
// that needs the user. With neither, the selection stays as it is.
void TFrmActivity::SelectProblem(const UserProblem &problem)
{
    const auto isTheProblem = [this, &problem](int row) {
        const HistoryEntry &entry = m_model->Entry(row);
        return entry.Outcome == problem.Outcome && entry.Name == problem.Name && entry.Reason == problem.Reason;
    };
    int shown = -1;
    for (int row = 0; row < m_model->rowCount() && shown < 0; ++row)
        if (isTheProblem(row))
            shown = row;
    // Skipped when the first loop found a row, since shown is then no longer negative.
    for (int row = 0; row < m_model->rowCount() && shown < 0; ++row)
        if (NeedsUser(m_model->Entry(row).Outcome))
            shown = row;
    if (shown >= 0) {
        tvHistory->selectRow(shown);
        tvHistory->scrollTo(m_model->index(shown, 0));
    }
}

void TFrmActivity::Retranslate()
{
    const auto text = [this](const char *key, const char *english) {
        return GetLangMessage(m_language, QString::fromLatin1(key), QString::fromLatin1(english));
    };
    setWindowTitle(text("ActivityTitle", "Activity"));
    lblTaskFilter->setText(text("ActivityTask", "Task:"));
    lblOutcomeFilter->setText(text("ActivityShow", "Show:"));
    lblSearch->setText(text("ActivitySearch", "File name:"));
    edSearch->setPlaceholderText(text("ActivitySearchHint", "part of a file name"));
    btnRefresh->setText(text("ActivityRefresh", "Refresh"));
    btnOpenFolder->setText(text("ActivityOpenFolder", "Open Folder"));
    for (int i = 0; i < int(std::size(OutcomeFilters)); ++i)
        cbOutcomeFilter->setItemText(i, text(OutcomeFilters[i].Key, OutcomeFilters[i].English));
    // The constructor calls this before the task box has rows; from then on row 0 is the entry for
    // all tasks.
    if (cbTaskFilter->count() > 0)
        cbTaskFilter->setItemText(0, text("ActivityAllTasks", "All tasks"));
    m_model->SetLanguage(m_language);
}

// Rebuilds the box from the store and selects the given id. It starts no query, so the callers
// that need new rows call ApplyFilters next.
void TFrmActivity::FillTaskFilter(qint64 selected)
{
    cbTaskFilter->clear();
    cbTaskFilter->addItem(GetLangMessage(m_language, QStringLiteral("ActivityAllTasks"), QStringLiteral("All tasks")),
                          qint64(0));
    for (const HistoryTask &task : m_store.Tasks()) {
        cbTaskFilter->addItem(ShownBytes(task.Pattern) + QStringLiteral(": ") + ShownBytes(task.Source) +
                                  QStringLiteral(" \u2192 ") + ShownBytes(task.Target),
                              task.Id);
    }
    // An id no longer listed makes findData return -1, which max turns into row 0, all tasks.
    cbTaskFilter->setCurrentIndex(std::max(0, cbTaskFilter->findData(selected)));
}

void TFrmActivity::ApplyFilters()
{
    m_model->SetQuery({cbTaskFilter->currentData().toLongLong(), cbOutcomeFilter->currentData().toUInt(), edSearch->text()});
}

void TFrmActivity::SizeColumns()
{
    tvHistory->resizeColumnsToContents();
    // The cap follows the fitting: a column fitted at 500 is cut to 320, one at 140 stays. The
    // last column is left out because it stretches.
    for (int column = 0; column < HistoryModel::ColumnCount - 1; ++column)
        tvHistory->setColumnWidth(column, std::min(tvHistory->columnWidth(column), MaxColumnWidth));
}

void TFrmActivity::btnOpenFolderClick()
{
    const QModelIndexList selected = tvHistory->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    const QString folder = m_model->FolderOf(selected.first().row());
    const QString shown = QDir::toNativeSeparators(folder);
    // Told here: the desktop would open nothing, or another folder, and often say nothing.
    if (!QFileInfo(folder).isDir()) {
        HandleError(GetLangMessage(m_language, QStringLiteral("ActivityFolderMissing"),
                                   QStringLiteral("The folder %1 cannot be found: it may have been moved, renamed or "
                                                  "removed."))
                        .arg(shown));
        return;
    }
    OpenOrSay(QUrl::fromLocalFile(folder).toString(), m_language, shown);
}
