#pragma once

#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QString>

// The round pictures that the list delegates paint, made once per picture, size and colour: a
// colleague's picture file is looked up once (which may ask the service for it) until the
// picture controller reports a new one for him or a change of the stored pictures.
class UserPictureCache : public QObject
{
    Q_OBJECT

public:
    static UserPictureCache *instance();

    // The colleague's picture, 2 x radius square, grey unless inColour.
    QPixmap userPicture(const QString &ekid, int radius, bool inColour);
    // A picture file or resource, 2 x radius square (an empty path: the default person).
    QPixmap picture(const QString &path, int radius, bool inColour);
    // Whether a colleague is drawn in colour: neither he nor the user is off line.
    static bool inColour(const QString &ekid);

private:
    explicit UserPictureCache(QObject *parent = nullptr);
    void forget(const QString &ekid);

    QHash<QString, QString> m_paths;
    QHash<QString, QPixmap> m_pictures;
};
