#pragma once

#include <QString>
#include <QWidget>

class QLabel;

// One row of the mention picker: "name(phone)", 20 px high, shaded under the mouse; a left press
// reports the member.
class AtUserItemWidget : public QWidget
{
    Q_OBJECT

public:
    AtUserItemWidget(QString name, QString phone, QString ekid, QWidget *parent = nullptr);
    ~AtUserItemWidget() override;

    void initUi();
    bool eventFilter(QObject *watched, QEvent *event) override;
    QString text() const;
    QString ekid() const { return m_ekid; }

signals:
    void sig_clicked(QString strEkid, QString strName);

private:
    QString m_name;
    QString m_phone;
    QString m_ekid;
    QLabel *m_label = nullptr;
};
