#pragma once

#include "core/platform/ProfileReadProblem.h"

#include <QObject>

// Whether Config.ini could be read whole when it was last looked at. A file
// that cannot be read gives no tasks and the default interval, as an absent
// one does; this is what tells the two apart, once for each new problem.
class SettingsReadCheck : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Looks at the file as it is now.
    void Check();
    const ProfileReadProblem &Problem() const { return m_problem; }

signals:
    // The problem is another than the one last seen, or none any more.
    void Changed(const ProfileReadProblem &problem);

private:
    ProfileReadProblem m_problem;
};
