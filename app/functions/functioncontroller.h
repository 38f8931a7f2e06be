#pragma once

#include "eksingleton.h"

#include <QObject>
#include <QString>
#include <QVariant>

class HomePageFuncListModel;

// The organisation's applications as the home page shows them: asks the service for the user's
// home-page selection, keeps it in table funclist and serves the home-page model; opening an
// application is passed on to the views as a signal.
class FunctionController : public QObject, public EkSingleton<FunctionController>
{
    Q_OBJECT
    friend class EkSingleton<FunctionController>;

public:
    ~FunctionController() override;

    Q_INVOKABLE void getHomepageFuncList();
    Q_INVOKABLE QObject *homepageFuncListModel();
    Q_INVOKABLE void openFunction(int functype, QString caption);
    Q_INVOKABLE void openWebkit(QString caption, QString url, int mode, int itype, QString editurl);

signals:
    void signal_homepagefunctionlistchanged();
    void signal_openFunction(int funcType, QString caption);
    void signal_openWebKit(QString caption, QString url, int mode, int itype, QString editurl);

public slots:
    void slot_onRecvHomepageFuncList(QVariant variant);

private:
    explicit FunctionController(QObject *parent = nullptr);
    // Marks the listed functions (funcid, order) as the home page of the user, the others not.
    void storeHomePage(const QVariantList &entries);

    HomePageFuncListModel *m_homePage = nullptr;
};
