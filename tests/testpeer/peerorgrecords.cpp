/*
 * Lets the dispatcher exchange QList<int> values as JSON arrays and reach a PeerPictures object by
 * name.
 */
#include "peerorgrecords.h"

#include "peerconverters.h"
#include "peerdispatcher.h"
#include "peerpictures.h"

#include <QCoreApplication>
#include <QJsonArray>

void PeerOrgRecords::registerConverters(PeerConverters &converters)
{
    converters.registerRecord<QList<int>>(
        [](const QList<int> &numbers) {
            QJsonArray array;
            for (const int number : numbers)
                array.append(number);
            return QJsonValue(array);
        },
        [](const QJsonValue &json) {
            // Input that is no array gives an empty list, and an item that is no integer becomes
            // 0, so [1,"x",3] reads as 1, 0, 3.
            QList<int> numbers;
            for (const QJsonValue &item : json.toArray())
                numbers.append(item.toInt());
            return numbers;
        });
}

void PeerOrgRecords::registerObjects(PeerDispatcher &dispatcher)
{
    dispatcher.registerObject(QStringLiteral("PeerPictures"), new PeerPictures(QCoreApplication::instance()));
}
