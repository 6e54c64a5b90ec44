/*
 * Finds the tasks that hand files back to one another by treating the tasks as a graph. The
 * constructor does the work: it links task i to task j when i's target is j's source and their
 * patterns can share a name, extends these links over several steps, and marks the tasks that can
 * reach each other. The queries look a slot up in that result, so changed tasks need a new object.
 */
#include "core/settings/TaskRings.h"

#include "core/platform/RuntimeFolder.h"

#include <QDir>

#include <algorithm>

#include <vector>

namespace {

// The pattern with the endings that match names without an extension made
// into the wider '*' or dropped, folded for a comparison without case.
QString Widened(const QString &pattern)
{
    // "*.*" becomes "**" and "a." becomes "a", so both can match a name without a dot.
    QString widened = pattern.toCaseFolded();
    if (widened.endsWith(QStringLiteral(".*")))
        widened.replace(widened.size() - 2, 2, u'*');
    else if (widened.endsWith(u'.'))
        widened.chop(1);
    return widened;
}

} // namespace

bool PatternsShareName(const QString &first, const QString &second)
{
    const QString a = Widened(first), b = Widened(second);
    // One more than the characters of b, for the state where the pattern is used up; rows do the
    // same for a.
    const qsizetype columns = b.size() + 1;
    // shared[i * columns + j]: what a[i..] and b[j..] match has a name in
    // common; each entry needs only those after it.
    std::vector<char> shared(size_t((a.size() + 1) * columns), 0);
    const auto from = [&](qsizetype i, qsizetype j) -> char & { return shared[size_t(i * columns + j)]; };
    // For "*.MP3" and "*.MP4" the last characters differ, so only the entry for two used-up
    // patterns is true and the answer is no. "*.MOV" and "*.*" give yes, as a '*' of the second
    // takes each remaining character.
    for (qsizetype i = a.size(); i >= 0; --i) {
        for (qsizetype j = b.size(); j >= 0; --j) {
            const bool aLeft = i < a.size(), bLeft = j < b.size();
            // Past its end a pattern gives a null character, which the tests of aLeft and bLeft
            // keep out of the comparison.
            const QChar x = aLeft ? a[i] : QChar(), y = bLeft ? b[j] : QChar();
            bool common = false;
            if (!aLeft && !bLeft)
                common = true;
            else if (aLeft && x == u'*') // it ends, or takes what the other gives next
                common = from(i + 1, j) || (bLeft && from(i, j + 1));
            else if (bLeft && y == u'*')
                common = from(i, j + 1) || (aLeft && from(i + 1, j));
            else // a '?' may also stand for nothing
                common = (aLeft && x == u'?' && from(i + 1, j)) || (bLeft && y == u'?' && from(i, j + 1)) ||
                         (aLeft && bLeft && (x == y || x == u'?' || y == u'?') && from(i + 1, j + 1));
            from(i, j) = common ? 1 : 0;
        }
    }
    return from(0, 0) != 0;
}

QString TaskRings::SystemIdentity(const QString &folder)
{
    QString problem;
    const QString identity = FolderIdentity(folder, problem);
    // A folder that cannot be examined still equals itself under another spelling such as
    // "/a/../b" and "/b", though not through a link.
    return identity.isEmpty() ? QStringLiteral("path:") + QDir::cleanPath(QDir(folder).absolutePath()) : identity;
}

TaskRings::TaskRings(const QList<TaskRecord> &tasks, const Identity &identity)
{
    QList<TaskRecord> taking;
    for (const TaskRecord &task : tasks)
        if (task.Enabled)
            taking.append(task);
    // Without a watching task no ring counts: its folders are not examined.
    if (std::none_of(taking.cbegin(), taking.cend(), [](const TaskRecord &task) { return task.Watch; }))
        return;
    QStringList sources, targets;
    // Index i stands for the same task in taking, m_slots, sources, targets and the tables below,
    // so they are filled in step.
    for (const TaskRecord &task : taking) {
        m_slots.append(task.Slot);
        sources.append(identity(task.From));
        targets.append(identity(task.To));
    }
    const qsizetype count = taking.size();
    m_feeds.fill(QList<bool>(count, false), count);
    for (qsizetype i = 0; i < count; ++i)
        for (qsizetype j = 0; j < count; ++j)
            m_feeds[i][j] = i != j && targets[i] == sources[j] && PatternsShareName(taking[i].FileType, taking[j].FileType);
    m_leadsTo = m_feeds;
    // The task passed through, k, has to be the outermost loop: paths by way of earlier tasks are
    // then complete when k joins them.
    for (qsizetype k = 0; k < count; ++k)
        for (qsizetype i = 0; i < count; ++i)
            for (qsizetype j = 0; j < count; ++j)
                m_leadsTo[i][j] = m_leadsTo[i][j] || (m_leadsTo[i][k] && m_leadsTo[k][j]);
    m_inRing.fill(false, count);
    for (qsizetype i = 0; i < count; ++i) {
        bool watched = false, ringed = false;
        for (qsizetype j = 0; j < count; ++j) {
            if (j == i || !SameRing(i, j))
                continue;
            ringed = true;
            watched = watched || taking[j].Watch;
        }
        // Two tasks that lead to each other count only if a member of their own ring watches; a
        // watching task elsewhere does not make them a ring.
        m_inRing[i] = ringed && (watched || taking[i].Watch);
    }
}

qsizetype TaskRings::IndexOf(int slot) const
{
    // Gives -1 for a slot that takes no part, and for every slot when no task watches, so callers
    // test it before indexing.
    return m_slots.indexOf(slot);
}

bool TaskRings::SameRing(qsizetype first, qsizetype second) const
{
    return m_leadsTo[first][second] && m_leadsTo[second][first];
}

bool TaskRings::InRing(int slot) const
{
    const qsizetype index = IndexOf(slot);
    return index >= 0 && m_inRing[index];
}

QList<int> TaskRings::FedBy(int slot) const
{
    QList<int> fed;
    const qsizetype index = IndexOf(slot);
    if (index < 0 || !m_inRing[index])
        return fed;
    // With 1 moving A to B, 2 moving B to A and 3 moving B to C, all patterns alike, task 1 feeds
    // both others but only 2 is given, since nothing comes back from 3.
    for (qsizetype j = 0; j < m_slots.size(); ++j)
        if (m_feeds[index][j] && SameRing(index, j))
            fed.append(m_slots[j]);
    return fed;
}

int TaskRings::Partner(int slot) const
{
    const qsizetype index = IndexOf(slot);
    if (index < 0 || !m_inRing[index])
        return 0;
    int partner = 0;
    // Compares slot numbers because the tasks may come in another order: the warning for an edited
    // task appends it last.
    for (qsizetype j = 0; j < m_slots.size(); ++j)
        if (j != index && SameRing(index, j) && (partner == 0 || m_slots[j] < partner))
            partner = m_slots[j];
    return partner;
}
