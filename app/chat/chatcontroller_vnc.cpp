/*
 * Turns a colleague's remote-desktop command into the vncCmd signal and, when Utils reports no
 * widget interface, into a question put to the user. The answer comes back through a callback that
 * starts, agrees to or stops the session. Open boxes are kept by peer in m_remoteQuestions, which
 * lets a later cancel or a newer request find and close the one still showing.
 */
#include "chatcontroller.h"

#include "chatrecordrules.h"
#include "ekmessage.h"
#include "eklog.h"
#include "ekutils.h"
#include "mymessagebox.h"
#include "utils.h"

#include <QMessageBox>

// A colleague's remote-desktop command. A request is asked of the user without waiting: other
// messages go on meanwhile, and the colleague's cancel closes the question unanswered.
void ChatController::_onRemoteCommand(const EKSDK_NAMESPACE::EkMessageArgs &args, const QString &senderName)
{
    const QString peer = ChatRecordRules::ekidText(args.contact.ekid);
    // value() gives an empty string for a position the list lacks, so a short command still gets
    // through; an empty cmd ends at the test for known commands.
    const QString cmd = args.extraList.value(0);
    const QString ip = args.extraList.value(1);
    const QString port = args.extraList.value(2);
    const QVariantMap command { { QStringLiteral("cmd"), cmd }, { QStringLiteral("name"), senderName },
        { QStringLiteral("ip"), ip }, { QStringLiteral("port"), port }, { QStringLiteral("ekid"), peer } };
    EKSDK_NAMESPACE::EkUtils::showVariantMap(command);
    emit vncCmd(command);
    // With a widget interface the signal is all that happens, for a cancel too.
    if (Utils::getInstance()->widgetInterface())
        return;
    // Handled ahead of the filter below, which would drop it as unknown.
    if (cmd == QLatin1String("cancel")) {
        _closeRemoteQuestion(peer);
        return;
    }
    const bool control = cmd == QLatin1String("require");
    if (!control && cmd != QLatin1String("vnchelp"))
        return;
    // A colleague missing from the directory is named by his account number.
    const QString who = senderName.isEmpty() ? peer : senderName;
    // The lambda holds copies of peer, ip and port, because the answer may come long after this
    // method has returned.
    _askRemote(peer,
        who + (control ? QStringLiteral("正在申请控制您的电脑，是否同意？") : QStringLiteral("希望得到您远程协助，是否同意？")),
        [this, peer, ip, port, control](int answer) { _answerRemote(peer, ip, port, control, answer); });
}

// One question per colleague: a newer request of his takes the place of the one still asked.
void ChatController::_askRemote(const QString &peer, const QString &text, const std::function<void(int)> &answered)
{
    _closeRemoteQuestion(peer);
    // When m_question is set it returns the answer at once: no box is made and nothing is entered
    // in m_remoteQuestions.
    if (m_question) {
        answered(m_question(QStringLiteral("提示"), text));
        return;
    }
    MyMessageBox *box = MyMessageBox::showQuestion(QStringLiteral("提示"), text);
    box->setObjectName(QStringLiteral("remoteDesktopQuestion"));
    m_remoteQuestions.insert(peer, box);
    connect(box, &QDialog::finished, this, [this, peer, box, answered](int answer) {
        // Removes the entry only while it still holds this box, so a newer question under the same
        // peer stays registered.
        if (m_remoteQuestions.value(peer) == box)
            m_remoteQuestions.remove(peer);
        answered(answer);
    });
}

void ChatController::_closeRemoteQuestion(const QString &peer)
{
    // take() drops the entry first. The QPointer is null when there was no entry or the box has
    // already been destroyed.
    const QPointer<QDialog> box = m_remoteQuestions.take(peer);
    if (!box)
        return;
    // Closing a dialog can emit finished, so the connection is cut first; otherwise a withdrawn
    // question would reach _answerRemote as if the user had replied.
    box->disconnect(this);
    box->close();
}

void ChatController::_answerRemote(const QString &peer, const QString &ip, const QString &port, bool control, int answer)
{
    if (answer == QMessageBox::Ok) {
        EkLog_Debug(QStringLiteral("eksdk"), control ? QStringLiteral("ok vnc") : QStringLiteral("ok vnc help"));
        if (control)
            startVnc(peer, ip, port);
        else
            agreeVncHelp(peer, ip, port);
    } else if (answer == QMessageBox::Cancel) {
        EkLog_Debug(QStringLiteral("eksdk"), control ? QStringLiteral("cancel vnc") : QStringLiteral("cancel vnc help"));
        stopVnc(peer, ip, port);
    } else {
        // Any result other than Ok or Cancel is logged and neither starts nor stops a session.
        EkLog_Debug(QStringLiteral("eksdk"), QStringLiteral("button pressed:%1").arg(answer));
    }
}
