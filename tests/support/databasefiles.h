#pragma once

// The program's database files as tests spoil and read them, outside the program.

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

namespace DatabaseFiles {

inline QString databaseOf(const QString &home)
{
    return home + QStringLiteral("/Documents/Ekvo Enterprise/data/ekvo.db");
}

inline QByteArray contentsOf(const QString &file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// The same bytes for the same seed.
inline QByteArray randomBytes(int size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

// The first number a query gives on the file, opened by a connection of its own (SQLite replays
// its log then); -1 when it fails.
inline int numberIn(const QString &file, const QString &sql)
{
    const QString name = QStringLiteral("numberIn");
    int number = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        QSqlQuery query(db);
        if (db.open() && query.exec(sql) && query.next())
            number = query.value(0).toInt();
        query = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return number;
}

} // namespace DatabaseFiles
