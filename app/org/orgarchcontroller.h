#pragma once

#include "eksingleton.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

// The organisation log-in and chart controller.
class OrgArchController : public QObject, public EkSingleton<OrgArchController>
{
    Q_OBJECT
    friend class EkSingleton<OrgArchController>;

public:
    ~OrgArchController() override;

    // model/showwidget (default true).
    Q_INVOKABLE bool getIsWidgetType();
    // While set, the next successful organisation log-in is a first log-in.
    Q_INVOKABLE void setFirstLogin(bool firstLogin);
    bool firstLogin() const;
    Q_INVOKABLE void closeImageDisplayWindow();
    // The stored department row; empty when the department is not stored.
    Q_INVOKABLE QVariantMap getDeptInfoById(QString deptNo);
    // The employee user number of an account number; empty when it is not stored.
    Q_INVOKABLE QString getUseridByEkid(QString ekid);

signals:
    void sigCloseImageDisplayWindow();

private:
    explicit OrgArchController(QObject *parent = nullptr);

    bool m_firstLogin = false;
};
