#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>

// Registry of the open windows of one kind: key text -> window, and a window list (owned by the
// window controller, possibly shared with another registry). It never owns a window: a window
// leaves the map and the list when it is removed or destroyed, so nothing here ever points at a
// deleted window.
class WindowManager : public QObject
{
    Q_OBJECT

public:
    explicit WindowManager(QObject *parent = nullptr);
    ~WindowManager() override;

    // The key of a peer: its ekid text, followed by "/" and the uuid of another of the user's
    // devices when the map names one.
    Q_INVOKABLE QString getKey(QVariant strKey);
    Q_INVOKABLE QStringList getKeys();
    // In the QML interface places the window in the cascade below the last listed one; lists it
    // once and maps the key to it.
    Q_INVOKABLE void insert(QString key, QObject *pWindow);
    // Takes the window out of the list, and the key out of the map when the key maps to it.
    Q_INVOKABLE void remove(QString key, QObject *pWindow);
    Q_INVOKABLE bool contains(QString key);
    Q_INVOKABLE QObject *get(QString key);
    Q_INVOKABLE void setIco(QString key, QString path);

    void setWindowList(QList<QObject *> *windowList);
    // Empties the map; the list stays.
    void clearHash();

    // Where a new window goes after the last one (its normal rectangle) on a screen whose
    // available area is that high.
    static QPoint cascadePosition(const QRect &last, int availableHeight);
    // A picture path as an icon file: resource URLs ("qrc:///", "qrc:/") as resource paths, other
    // URLs as local files.
    static QString iconFile(const QString &path);
    // Sets the icon of a window, widget or QML, from a picture path.
    static void applyIcon(QObject *window, const QString &path);

private:
    void placeInCascade(QObject *pWindow);
    void watch(QObject *pWindow);
    void forget(QObject *pWindow);

    QHash<QString, QObject *> m_windows;
    QList<QObject *> *m_pWindowList = nullptr;
};
