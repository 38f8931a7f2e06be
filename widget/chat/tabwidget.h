#pragma once

#include <QMap>
#include <QModelIndex>
#include <QString>
#include <QTabWidget>

class QAbstractItemModel;

// The side tabs of a chat pane: at most one tab of each kind (transfers, call, remote control,
// business card, circle card, history), made on demand; a tab's kind is known by its title.
// Closing the transfer tab asks before it cancels, closing the call hangs up, the cards stay.
class TabWidget : public QTabWidget
{
    Q_OBJECT

public:
    enum EXPAND_WINDOW_TYPE {
        FileTrans = 0,
        Calling = 1,
        Vnc = 2,
        Card = 3,
        GroupCard = 4,
        History = 5,
    };

    TabWidget(QString const &id, int type, QWidget *parent = nullptr);
    ~TabWidget() override;

    int _findTab(EXPAND_WINDOW_TYPE kind) const;
    QString titleOf(EXPAND_WINDOW_TYPE kind) const { return m_titles.value(kind); }
    QWidget *page(EXPAND_WINDOW_TYPE kind) const;

signals:
    void sigCancelAllFiles();
    void sigClickGroupList(QModelIndex index);
    void sigShowPrompt(QString strPrompt);
    void sigAtCurrentIndexUser(QString strEkid, QString strName);

public slots:
    void openFileTrans(QAbstractItemModel *list_model);
    void openCard(Qt::Orientation orientation, int nOrgId, QString strEkid);
    void openGroupCard(bool bAdmin);
    void openVnc(bool is_help);
    void openHistory();
    void openCalling(bool incoming);
    void onCloseTab(int nIndex);
    void onCloseFileTrans();
    void onCloseCalling();
    void onCloseVnc();
    void onCloseHistory();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Makes the open tab of that kind current; false when there is none.
    bool showOpen(EXPAND_WINDOW_TYPE kind);
    void dropTab(EXPAND_WINDOW_TYPE kind);

    QString m_id;
    int m_type;
    QMap<int, QString> m_titles;
};
