#pragma once

#include <QObject>
#include <QString>

// The language the program speaks now, as chosen in the Language menu. Every
// start begins in DefaultLanguage; the choice is not stored. The windows, the
// tray, the notices and the grid's history texts read it and follow Changed.
class ChosenLanguage : public QObject {
    Q_OBJECT
public:
    explicit ChosenLanguage(QObject *parent = nullptr);

    QString Name() const { return m_name; }
    // Makes name the language. Changed follows also when it was the language
    // before: its file may have been edited since, and is read again.
    void Choose(const QString &name);

signals:
    void Changed(const QString &name);

private:
    QString m_name;
};
