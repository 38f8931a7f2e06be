#pragma once

#include <QDialog>

class QLineEdit;
class QListWidget;
class QPushButton;

// Adds colleagues to a circle: a search over the local colleagues, a tick per colleague, and
// "确定" sends the ticked ones as new members.
class AddCircleUserDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AddCircleUserDialog(const QString &circleId, QWidget *parent = nullptr);

    QLineEdit *searchEdit() const { return m_search; }
    QListWidget *resultList() const { return m_results; }
    QPushButton *okButton() const { return m_ok; }

private:
    void search(const QString &key);
    void addTicked();

    QString m_circleId;
    QLineEdit *m_search = nullptr;
    QListWidget *m_results = nullptr;
    QPushButton *m_ok = nullptr;
};
