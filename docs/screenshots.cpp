// Renders the windows offscreen into PNG files for the README:
//   screenshots OUTPUT_FOLDER
// It works in a temporary folder with a few sample tasks, beside the built
// program's language files.
#include "core/platform/ProgramFolder.h"
#include "gui/widgets/ErrorHandler.h"
#include "gui/widgets/MenuCaption.h"
#include "gui/windows/AboutFrm.h"
#include "gui/windows/AddTaskFrm.h"
#include "gui/windows/ApplicationWindows.h"
#include "gui/windows/IntervalFrm.h"
#include "gui/windows/MainFrm.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

// Handling the pending events after show() lets the window get its show and layout events before
// grab() renders it. A picture that cannot be written ends the program through qFatal.
void Save(QWidget *window, const QString &path)
{
    window->show();
    QCoreApplication::processEvents();
    if (!window->grab().save(path))
        qFatal("cannot write %s", qPrintable(path));
}

} // namespace

int main(int argc, char *argv[])
{
    Application app(argc, argv);
    if (argc != 2)
        qFatal("usage: screenshots OUTPUT_FOLDER");
    // Made absolute before the working folder changes: a relative argument would otherwise point
    // into the temporary folder, which is deleted with its contents at exit.
    const QString output = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QTemporaryDir work;
    QDir::setCurrent(work.path());
    QFile config(QStringLiteral("Config.ini"));
    if (!config.open(QIODevice::WriteOnly))
        qFatal("cannot write the sample settings");
    config.write("[Interval]\nHour=00\nMinute=30\nSecond=00\n"
                 "[Task1]\nFileType=*.MP4\nFrom=/home/ann/Camera\nTo=/media/archive/Videos\n"
                 "[Task2]\nFileType=*.JPG\nFrom=/home/ann/Camera\nTo=/media/archive/Photos\n"
                 "[Task3]\nFileType=report.pdf\nFrom=/home/ann/Downloads\nTo=/home/ann/Documents\n");
    // QFile buffers what is written, so the file is closed before the windows are made.
    config.close();
    SetProgramFolder(QCoreApplication::applicationDirPath());

    const ApplicationWindows windows;
    // The handler is called directly, so the 75 ticks take no waiting and no event loop.
    for (int tick = 0; tick < 75; ++tick)
        FrmMain->Timer1Timer();

    // Taken before the click on btnAddTask below, so nothing that click changes shows here.
    Save(FrmMain, output + QStringLiteral("/main-window.png"));
    // Children are found by object name, which must match the form's. Index 3 is the fourth entry.
    FrmAddTask->findChild<QComboBox *>(QStringLiteral("cbFileType"))->setCurrentIndex(3);
    FrmAddTask->findChild<QLineEdit *>(QStringLiteral("edFrom"))->setText(QStringLiteral("/home/ann/Camera"));
    FrmAddTask->findChild<QLineEdit *>(QStringLiteral("edTo"))->setText(QStringLiteral("/media/archive/Videos"));
    FrmAddTask->show();
    FrmAddTask->findChild<QPushButton *>(QStringLiteral("btnAddTask"))->click();
    Save(FrmAddTask, output + QStringLiteral("/add-task.png"));
    Save(FrmInterval, output + QStringLiteral("/interval.png"));
    Save(FrmAbout, output + QStringLiteral("/about.png"));

    // Matched by caption, so the order of the languages does not matter.
    for (QAction *entry : FrmMain->findChild<QMenu *>(QStringLiteral("Language"))->actions())
        if (MenuCaption(entry) == QStringLiteral("简体中文"))
            entry->trigger();
    Save(FrmMain, output + QStringLiteral("/main-window-zh.png"));
    // show() does nothing on a visible window; closing it first makes Save open it afresh.
    FrmAbout->close();
    Save(FrmAbout, output + QStringLiteral("/about-zh.png"));
    return 0;
}
