#pragma once

#include <QByteArray>
#include <QString>

// The reasons the mover and the program record in the history, read back
// and told in the language: told by their code (ReasonCode) where the entry
// has one, whatever the words, else by their words, "source folder 'abc': No
// such file or directory" becoming "the source folder 'abc' does not exist".
// A reason of several lines gives one text per line, joined by "; ". A line
// not known here is shown as it is.
struct ReasonInWords {
    // What happened, in plain words.
    QString Text;
    // What the system said besides, where the plain words leave it out ("execvp: ...").
    QString Detail;
    // Whether the run could not start its mover at all (else: a folder or a file is at fault).
    bool MoverMissing = false;
    // How many of the task's folders are at fault.
    int Folders = 0;

    // The text with its detail, for the Activity window.
    QString WithDetail(const QString &language) const;
};

ReasonInWords TellReason(const QByteArray &reason, const QByteArray &code, const QString &language);
