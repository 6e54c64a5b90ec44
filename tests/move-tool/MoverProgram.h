#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

#include <sys/resource.h>

// The real tovrane-move, run beside the test program, with system calls made
// to fail by the test library where faults ("MOVER_FAULT_SYNC=1", ...) are
// given (FaultInjection.cpp says which there are).
struct ProgramRun {
    int Status = -1; // -1 when the program did not end by itself
    QByteArray Out;
    QString Err;
};

inline QString TestFolder()
{
    return QCoreApplication::applicationDirPath();
}

inline QString MoverProgram()
{
    return TestFolder() + u"/../bin/tovrane-move"_qs;
}

inline QProcessEnvironment FaultEnvironment(const QStringList &faults)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!faults.isEmpty()) {
        environment.insert(u"LD_PRELOAD"_qs, TestFolder() + u"/libmover_faults.so"_qs);
        environment.insert(u"ASAN_OPTIONS"_qs, u"detect_leaks=0:verify_asan_link_order=0"_qs);
        for (const QString &fault : faults)
            environment.insert(fault.section(u'=', 0, 0), fault.section(u'=', 1));
    }
    return environment;
}

// Runs the mover in process, which the caller may have prepared further
// (its output streams, what it does before it starts).
inline ProgramRun RunProgram(QProcess &process, const QStringList &arguments, const QStringList &faults = {})
{
    process.setProcessEnvironment(FaultEnvironment(faults));
    process.start(MoverProgram(), arguments);
    ProgramRun run;
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.Status = process.exitCode();
    run.Out = process.readAllStandardOutput();
    run.Err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

// With at most fileLimit open descriptors where one is given.
inline ProgramRun RunProgram(const QStringList &arguments, const QStringList &faults = {}, int fileLimit = 0)
{
    QProcess process;
    if (fileLimit > 0)
        process.setChildProcessModifier([fileLimit] {
            const rlimit limit{rlim_t(fileLimit), rlim_t(fileLimit)};
            ::setrlimit(RLIMIT_NOFILE, &limit);
        });
    return RunProgram(process, arguments, faults);
}
