#pragma once

#include "core/scheduling/MoverPreview.h"
#include "core/settings/TaskSlots.h"

#include <QWidget>

class QLabel;
class QListWidget;

// Shows what a dry run of one task found: a line per file, what would become
// of it, and the count of files that would move.
class TFrmPreview : public QWidget {
    Q_OBJECT
public:
    explicit TFrmPreview(QWidget *parent = nullptr);

    // The dry run of the task; where it could not look at the folders, the
    // line under the list names the folder that is missing.
    void Show(const MoverPreview &preview, const TaskRecord &task, const QString &language);

private:
    QListWidget *m_files;
    QLabel *m_count;
};
