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
             onSearchCircleResult: if (searches.takeFirst() !== undefined) show(result)
         }
         """, True),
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
