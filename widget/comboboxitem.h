/*
 * Declares a list row that knows one account and leaves choosing and deleting to whoever listens
 * to its two signals.
 */
#pragma once

#include "account_info.h"

#include <QWidget>

class QLabel;
class QPushButton;

// One row of the account box's drop-down: the account above its organisation, a delete button.
class ComboBoxItem : public QWidget
{
    Q_OBJECT

public:
    explicit ComboBoxItem(QWidget *parent = nullptr);
    ~ComboBoxItem() override;

    void setItemData(const ACCOUNT_INFO &account);
    int id() const;
    QString accountText() const;

signals:
    // Emitted on the mouse release, not on the press.
    void sigSelected(int nId);
    void sigDelete(int nId);

protected slots:
    void _onDeleteAccount();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPushButton *m_delete = nullptr;
    QLabel *m_account = nullptr;
    QLabel *m_organisation = nullptr;
    // Stays -1 until setItemData gives the row an account.
    int m_id = -1;
    int m_pressTop = 0;
};
