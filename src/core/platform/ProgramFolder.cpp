/*
 * Answers with the application's own directory unless a non-empty override is held in a
 * function-local static, which SetProgramFolder replaces.
 */
#include "core/platform/ProgramFolder.h"

#include <QCoreApplication>

namespace {
QString &OverriddenFolder()
{
    static QString folder;
    return folder;
}
} // namespace

QString ProgramFolder()
{
    const QString &overridden = OverriddenFolder();
    return overridden.isEmpty() ? QCoreApplication::applicationDirPath() : overridden;
}

void SetProgramFolder(const QString &folder)
{
    OverriddenFolder() = folder;
}
