#!/usr/bin/env python3
"""scripts/check-answer-pairing over small QML trees of its own: which handlers of a controller's
signal it takes as paired or excused, and that it lists and fails on each of the others.

  tst_checkanswerpairing.py <path of check-answer-pairing>
"""

import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

CHECK = None

HEAD = 'import QtQuick 2.15\nimport "components"\nItem {\n    id: view\n'


def run_check(body):
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "qml", "ekvo"))
        with open(os.path.join(root, "qml", "ekvo", "View.qml"), "w", encoding="utf-8") as file:
            file.write(HEAD + textwrap.indent(textwrap.dedent(body), "    ") + "}\n")
        done = subprocess.run([sys.executable, CHECK, "--root", root], capture_output=True, text=True)
        return done.returncode, done.stdout


class CheckAnswerPairing(unittest.TestCase):
    # (QML inside the view, passes)
    CASES = [
        ("""
         PendingAnswers { id: asked }
         Connections {
             target: notecontroller
             function onManageResult(answer) {
                 if (asked.take(answer.requestid) === undefined)
                     return
             }
         }
         """, True),
        ("""
         PendingAnswers {
             id: signs
         }
         function onSignResult(answer) {
             var row = signs.take(answer.msgid)
         }
         Component.onCompleted: notificationcontroller.signResult.connect(view.onSignResult)
         """, True),
        ("""
         PendingAnswers { id: asked }
         function mine(key) { return asked.take(key) !== undefined }
         Connections {
             target: core
             function onCopyClicked(key) { if (view.mine(key)) copy() }
         }
         """, True),
        ("""
         PendingAnswers { id: searches }
         Connections {
             target: circlecontroller
             onSearchCircleResult: if (searches.take(result.requestid) !== undefined) show(result)
         }
         """, True),
        # The first request still waiting is not the one an answer answers.
        ("""
         PendingAnswers { id: searches }
         Connections {
             target: circlecontroller
             onSearchCircleResult: if (searches.takeFirst() !== undefined) show(result)
         }
         """, False),
        # A key of the view's own, whatever the answer names.
        ("""
         PendingAnswers { id: asked }
         Connections {
             target: registercontroller
             function onRegisterResult(answer) { if (asked.take("register") !== undefined) close() }
         }
         """, False),
        ("""
         PendingAnswers { id: asked }
         function mine() { return asked.take("copy") !== undefined }
         Connections {
             target: core
             function onCopyClicked(key) { if (view.mine()) copy() }
         }
         """, False),
        # Labelled with what the box holds when the answer comes, not with what was asked.
        ("""
         PendingAnswers { id: lookUps }
         TextField { id: accountField }
         Connections {
             target: orgarchcontroller
             function onRecvEnList(orgs, asked) {
                 if (lookUps.take(asked) !== undefined)
                     show(accountField.text, orgs)
             }
         }
         """, False),
        ("""
         PendingAnswers { id: lookUps }
         TextField { id: accountField }
         Connections {
             target: orgarchcontroller
             function onRecvEnList(orgs, asked) {
                 if (lookUps.take(asked) !== undefined) {
                     accountField.text = asked
                     show(asked, orgs)
                 }
             }
         }
         """, True),
        ("""
         Connections {
             target: experienceController
             function onLoginExperienceSingle(answer) {}
         }
         """, True),
        # A reason that names no push and no list refresh.
        ("""
         Connections {
             target: plancontroller
             // unpaired: the one plan window saves one plan at a time.
             function onManageResult(answer) { close() }
         }
         """, False),
        ("""
         Connections {
             target: plancontroller
             // unpaired: a list refresh.
             function onRefreshOwnPlans() { reload() }
         }
         """, True),
        ("""
         Connections {
             target: onlinestatcontroller
             function onOnlinestatchange() { reload() } // unpaired: a push.
         }
         """, True),
        ("""
         Connections {
             target: list.model
             function onModelReset() { reload() }
         }
         """, True),
        ("""
         property bool awaiting: false
         Connections {
             target: notecontroller
             function onManageResult(answer) {
                 if (!view.awaiting)
                     return
             }
         }
         """, False),
        ("""
         PendingAnswers { id: asked }
         Connections {
             target: typeof core !== "undefined" ? core : null
             // A refusal names no entry.
             function onDelMsgClicked(ekid) { remove(ekid) }
         }
         """, False),
        ("""
         property var asked: ({})
         Connections {
             target: calendarcontroller
             function onManageResult(answer) { if (asked.take(answer.requestid)) close() }
         }
         """, False),
        ("""
         function onSendMsgResult(answer) { close() }
         Component.onCompleted: notificationcontroller.sendMsgResult.connect(view.onSendMsgResult)
         """, False),
    ]

    def test_cases(self):
        for body, passes in self.CASES:
            with self.subTest(body=body):
                code, out = run_check(body)
                self.assertEqual(code == 0, passes, out)
                if not passes:
                    self.assertIn("View.qml:", out)

    # (C++ of a widget pane, passes)
    WIDGET_CASES = [
        ("""
         Pane::Pane() { connect(NoteController::getInstance(), &NoteController::manageResult, this, &Pane::onAnswer); }
         void Pane::onAnswer(QVariant variant)
         {
             const QVariantMap answer = variant.toMap();
             if (!m_asked.take(answer.value(QStringLiteral("requestid")).toInt()))
                 return;
         }
         """, True),
        ("""
         Pane::Pane()
         {
             connect(m_circles, &CircleControllerWidget::sendNoticeResult, this, [this](QVariant answer) {
                 if (m_asked.take(QStringLiteral("notice")))
                     close();
             });
         }
         """, False),
        ("""
         Pane::Pane() { connect(OrgArchController::getInstance(), &OrgArchController::recvEnList, this, &Pane::onOrgs); }
         void Pane::onOrgs(QVariant variant, const QString &asked)
         {
             if (!m_asked.take(asked))
                 return;
             show(m_box->currentText(), variant);
         }
         """, False),
        ("""
         Pane::Pane() { connect(OrgArchController::getInstance(), &OrgArchController::recvEnList, this, &Pane::onOrgs); }
         void Pane::onOrgs(QVariant variant)
         {
             show(m_box->currentText(), variant);
         }
         """, False),
        ("""
         Pane::Pane()
         {
             // unpaired: presence pushed by the service.
             connect(OnlineStatController::getInstance(), &OnlineStatController::onlinestatchange, this,
                 &Pane::onState);
         }
         void Pane::onState() { update(); }
         """, True),
        ("""
         Pane::Pane() { connect(LoginController::getInstance(), &LoginController::passwordRead, this, &Pane::onRead); }
         void Pane::onRead(int accountId, const QString &password)
         {
             if (accountId != m_fillingId)
                 return;
             m_password->setText(password);
         }
         """, True),
        ("""
         Pane::Pane() { connect(m_button, &QPushButton::clicked, this, &Pane::onClicked); }
         void Pane::onClicked() { send(m_edit->text()); }
         """, True),
    ]

    def test_widget_cases(self):
        for body, passes in self.WIDGET_CASES:
            with self.subTest(body=body):
                with tempfile.TemporaryDirectory() as root:
                    os.makedirs(os.path.join(root, "widget", "panes"))
                    with open(os.path.join(root, "widget", "panes", "pane.h"), "w", encoding="utf-8") as file:
                        file.write("class Pane : public QWidget\n{\n    PendingAnswers m_asked;\n};\n")
                    with open(os.path.join(root, "widget", "panes", "pane.cpp"), "w", encoding="utf-8") as file:
                        file.write('#include "pane.h"\n\n' + textwrap.dedent(body))
                    done = subprocess.run([sys.executable, CHECK, "--root", root], capture_output=True, text=True)
                self.assertEqual(done.returncode == 0, passes, done.stdout + done.stderr)
                if not passes:
                    self.assertIn("widget/panes/pane.cpp:", done.stdout)

    def test_each_unpaired_handler_is_listed(self):
        code, out = run_check("""
            Connections {
                target: circlecontroller
                function onQuitResult(answer) { close() }
                // unpaired: a push.
                function onRecvOtherNotice(args) { show(args) }
                function onCancelResult(answer) { close() }
            }
            """)
        self.assertEqual(code, 1)
        self.assertEqual(sorted(line.split(": ")[1].split(" ")[0] for line in out.splitlines()),
                         ["onCancelResult", "onQuitResult"])

    def test_all_gives_the_whole_reason(self):
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "qml", "ekvo"))
            with open(os.path.join(root, "qml", "ekvo", "View.qml"), "w", encoding="utf-8") as file:
                file.write(HEAD + textwrap.indent(textwrap.dedent("""
                    Connections {
                        target: circlecontroller
                        // unpaired: a push of the service,
                        // shown where it belongs.
                        function onRecvOtherNotice(args) { show(args) }
                    }
                    """), "    ") + "}\n")
            done = subprocess.run([sys.executable, CHECK, "--root", root, "--all"], capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertIn("| unpaired: a push of the service, shown where it belongs.", done.stdout)


if __name__ == "__main__":
    CHECK = sys.argv.pop(1)
    unittest.main()
