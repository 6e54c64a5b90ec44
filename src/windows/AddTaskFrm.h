#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

namespace Ui {
class TFrmAddTask;
}

// Enters one move task into the first free slot, or empties all slots.
class TFrmAddTask : public QWidget {
    Q_OBJECT
public:
    explicit TFrmAddTask(QWidget *parent = nullptr);
    ~TFrmAddTask() override;

    // The language of the dialog's texts, taken from the main window at each showing.
    QString DialogLanguage;
    // The file types that the dialog offers, for other dialogs that ask for one.
    QStringList FileTypeChoices() const;

signals:
    // Add or Clean All Task changed the stored tasks.
    void TasksStored();

private:
    void edFromClick();
    void edToClick();
    void FormShow();
    void btnAddTaskClick();
    void btnCleanClick();

    void ShowMessage(const QString &separator, const QString &key, const QString &defaultMessage);
    // A warning about the boxes' task, shown once: pressing Add again with
    // the same texts stores it. False when there is nothing to warn of.
    bool WarnBeforeStoring(const QString &fileType, const QString &from, const QString &to);

    Ui::TFrmAddTask *ui;
    // The texts of the last warning, which the user may store by pressing Add again.
    QStringList m_warnedTexts;
};

extern TFrmAddTask *FrmAddTask;
