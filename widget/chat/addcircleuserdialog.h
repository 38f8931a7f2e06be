#pragma once

#include "pendinganswers.h"

#include <QDialog>
#include <QMap>
#include <QSet>
#include <QVariant>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTimer;

// Adds colleagues to a circle: a search over the local colleagues with a tick per colleague (the
// circle's members shown ticked and fixed), the ticks kept from one search to the next, and "确定"
// sending the ticked ones as new members; the dialog closes once the service agreed.
class AddCircleUserDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AddCircleUserDialog(const QString &circleId, QWidget *parent = nullptr);

    QLineEdit *searchEdit() const { return m_search; }
    QListWidget *resultList() const { return m_results; }
    QPushButton *okButton() const { return m_ok; }
    QLabel *promptLabel() const { return m_prompt; }
    // The colleagues ticked so far, by account number.
    QStringList chosen() const { return m_chosen.keys(); }

private:
    void readMembers();
    void search(const QString &key);
    // The colleagues among the search results.
    void showFound();
    void onItemChanged(QListWidgetItem *item);
    void addTicked();
    void onManageResult(const QVariant &answer);
    void showPrompt(const QString &text);
    void updateOkButton();

    QString m_circleId;
    QSet<QString> m_members;
    // Ticked colleagues: account number → card text sent as the member's name.
    QMap<QString, QString> m_chosen;
    // The addition sent and not answered yet, also once the wait for it has run out.
    PendingAnswers m_asked;
    QLineEdit *m_search = nullptr;
    QListWidget *m_results = nullptr;
    QLabel *m_prompt = nullptr;
    QPushButton *m_ok = nullptr;
    QTimer *m_answerTimer = nullptr;
};
