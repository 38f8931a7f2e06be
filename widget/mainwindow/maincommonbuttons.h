/*
 * Declares a column of picture buttons that open other views; initUI must run once to make the
 * buttons.
 */
#pragma once

#include <QString>
#include <QWidget>

class EkImageButton;

// The left column's bottom buttons: work board, group send, cloud disk and settings.
class MainCommonButtons : public QWidget
{
    Q_OBJECT

public:
    explicit MainCommonButtons(QWidget *parent = nullptr);
    ~MainCommonButtons() override;

    bool initUI();
    void setDarkBackGround(bool dark);
    void setEkid(const QString &ekid) { m_ekid = ekid; }

public slots:
    void onGroupSend();
    void onOpenWorkBoard();
    void onOpenCloud();
    void onOpenSetting();

private:
    void setPictures();

    // Null until initUI; the code tests this one to tell whether the buttons exist.
    EkImageButton *m_groupSend = nullptr;
    EkImageButton *m_workBoard = nullptr;
    EkImageButton *m_cloudDisk = nullptr;
    EkImageButton *m_setting = nullptr;
    // Used by onOpenCloud, which opens nothing while it is empty.
    QString m_ekid;
    bool m_dark = false;
};
