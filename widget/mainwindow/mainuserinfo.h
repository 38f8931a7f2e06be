/*
 * Declares the user header widget, which takes the user's data through setUserInfo() and hands out
 * its child widgets as plain pointers. Those pointers start as null, so a caller may use them only
 * once they have been assigned.
 */
#pragma once

#include "userinfodata.h"

#include <QVariant>
#include <QWidget>

// Forward declarations are enough for the pointers below; code that calls into what the accessors
// return has to include the Qt headers itself.
class QLabel;
class QPushButton;

// The top of the left column: the user's picture (grey while off line), presence button, name
// and organisation short name.
class MainUserInfo : public QWidget
{
    Q_OBJECT

public:
    explicit MainUserInfo(QWidget *parent = nullptr);
    ~MainUserInfo() override;

    bool initUI();
    bool _setUserIcon();
    void setUserInfo(const USER_INFO_DATA &data);
    void setTextColor(bool dark);

    QLabel *pictureLabel() const { return m_picture; }
    QLabel *nameLabel() const { return m_name; }
    QLabel *orgLabel() const { return m_org; }
    QPushButton *presenceButton() const { return m_presence; }

signals:
    void sig_orgLabClicked();

public slots:
    void onOnlineStateChanged();
    void onUserNameChanged(QVariant data);

private slots:
    void _onChangeOnlienState();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static bool offLine();

    QLabel *m_picture = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_org = nullptr;
    QPushButton *m_presence = nullptr;
    USER_INFO_DATA m_user;
};
