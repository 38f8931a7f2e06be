#pragma once

#include "eksingleton.h"

#include <QObject>

// The user's own presence (0 online, 1 offline), shown by the tray icon, and the filter that hides
// offline colleagues in the organisation tree.
class OnlineStatController : public QObject, public EkSingleton<OnlineStatController>
{
    Q_OBJECT
    friend class EkSingleton<OnlineStatController>;

public:
    ~OnlineStatController() override;

    Q_INVOKABLE int getOnlineStat();
    // Sets the own presence and the tray icon (coloured online, grey otherwise).
    Q_INVOKABLE void setonlineStat(int stat);
    // The tray icon from the own presence.
    Q_INVOKABLE void setSystemTrayIcon();
    Q_INVOKABLE int getShieldUser();
    Q_INVOKABLE void setShieldUser(int shield);

signals:
    void onlinestatchange(int stat);

private:
    explicit OnlineStatController(QObject *parent = nullptr);

    int m_onlineStat = 1;
    int m_shieldUser = 0;
};
