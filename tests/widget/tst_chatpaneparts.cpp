/*
 * Builds chat widgets one at a time, without a log-in or a main window, drives them with synthetic
 * keys, mouse presses and direct slot calls, and checks their signals, text and state. Cases with
 * several inputs take them from the `_data` slot of the same name, which Qt Test runs first. The
 * widgets read two process-wide singletons: the send-key setting and the on-line state. The
 * on-line state is put back before every test, but the setting is not, so a test that depends on
 * it has to write it first.
 */
#include "atuseritemwidget.h"
#include "atuserlistwidget.h"
#include "chattoolbar.h"
#include "circleuserdelegate.h"
#include "onlinestatcontroller.h"
#include "injectedtone.h"
#include "settingscontroller.h"
#include "shellstartup.h"
#include "tabwidget.h"
#include "textinputedwidget.h"
#include "uniquepath.h"

#include "ektestgui.h"

#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
// BreaksLine means a new line in the box and no signal; Nothing means neither a signal nor a
// change of the text. The table carries these as int, as no metatype is declared for the enum.
enum Outcome { Sends, BreaksLine, Nothing };

// A null string stands for "never set" and is stored as an invalid QVariant. Passed on as it is,
// it would become a valid QVariant holding an empty string, which is a different case from a
// missing setting.
void setEnterToSend(const QString &value)
{
    if (value.isNull())
        SettingsController::getInstance()->setValue(QVariant(), QStringLiteral("enterToSend"), QStringLiteral("chat"));
    else
        SettingsController::getInstance()->setValue(value, QStringLiteral("enterToSend"), QStringLiteral("chat"));
}
} // namespace

// QTest::addColumn and QFETCH need both types known to the meta-type system. The macro has to
// stand at global scope, hence after the unnamed namespace, and before the class that uses the
// types.
Q_DECLARE_METATYPE(Qt::Key)
Q_DECLARE_METATYPE(Qt::KeyboardModifiers)

// The parts of the chat panes that decide alone: the send keys of the input box, the mention
// picker's keys and size, the tool bar's receipt and off-line rules, the side tabs' toggles and
// the member row's name line.
class TestChatPaneParts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        ShellStartup::registerResources();
    }

    void init()
    {
        // Runs before each data row as well as each plain test. 0 is on line; the off-line tests
        // set 1 and do not set it back, so without this line the tests after them would be refused
        // their sends.
        OnlineStatController::getInstance()->setonlineStat(0);
    }

    void sendKeys_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<int>("outcome");
        const QString missing;
        // A column takes only its exact type. A bare Qt::NoModifier or Qt::ControlModifier is a
        // single enum value, not Qt::KeyboardModifiers, so single modifiers are wrapped, while two
        // joined with | already have the right type.
        const Qt::KeyboardModifiers none = Qt::NoModifier;
        QTest::newRow("missing: Return sends") << missing << Qt::Key_Return << none << int(Sends);
        QTest::newRow("missing: Ctrl+Return breaks") << missing << Qt::Key_Return << Qt::KeyboardModifiers(Qt::ControlModifier) << int(BreaksLine);
        QTest::newRow("true: Return sends") << "true" << Qt::Key_Return << none << int(Sends);
        QTest::newRow("true: Shift+Return swallowed") << "true" << Qt::Key_Return << Qt::KeyboardModifiers(Qt::ShiftModifier) << int(Nothing);
        QTest::newRow("true: Ctrl+Shift+Return swallowed") << "true" << Qt::Key_Return << (Qt::ControlModifier | Qt::ShiftModifier) << int(Nothing);
        QTest::newRow("false: Return breaks") << "false" << Qt::Key_Return << none << int(BreaksLine);
        QTest::newRow("false: Ctrl+Return sends") << "false" << Qt::Key_Return << Qt::KeyboardModifiers(Qt::ControlModifier) << int(Sends);
        // Only a missing setting falls back to "Return sends"; a stored text other than "true",
        // such as "yes", behaves like "false".
        QTest::newRow("other text counts as off") << "yes" << Qt::Key_Return << none << int(BreaksLine);
        // Keypad Enter comes with KeypadModifier set, so the box must leave that flag out when it
        // decides whether a modifier is held.
        QTest::newRow("keypad Enter as Return") << "true" << Qt::Key_Enter << Qt::KeyboardModifiers(Qt::KeypadModifier) << int(Sends);
        QTest::newRow("keypad Ctrl+Enter as Ctrl+Return") << "true" << Qt::Key_Enter << (Qt::KeypadModifier | Qt::ControlModifier) << int(BreaksLine);
        // The two modes are not mirror images: Shift with Return is swallowed while the setting is
        // "true", yet Shift sends while it is "false".
        QTest::newRow("false: keypad Shift+Enter sends") << "false" << Qt::Key_Enter << (Qt::KeypadModifier | Qt::ShiftModifier) << int(Sends);
    }

    void sendKeys()
    {
        QFETCH(QString, setting);
        QFETCH(Qt::Key, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(int, outcome);
        setEnterToSend(setting);
        TextInputedWidget input(0);
        input.setPlainText("你好");
        // setPlainText leaves the cursor at the start, where a line break would give "\n你好"
        // instead of the expected "你好\n".
        input.moveCursor(QTextCursor::End);
        QSignalSpy sent(&input, &TextInputedWidget::sigSendText);
        QTest::keyClick(&input, key, modifiers);
        QCOMPARE(sent.size(), outcome == Sends ? 1 : 0);
        // After a send the text is still there: the box alone only emits the signal. Within
        // ChatToolBar it is emptied, as the next test checks.
        QCOMPARE(input.toPlainText(), outcome == BreaksLine ? QString("你好\n") : QString("你好"));
    }

    // The send-key menu writes the setting the input box reads at the next key.
    void sendKeyMenuSwapsTheKeys()
    {
        // The last row of sendKeys left "false" in the settings; with the value missing, the first
        // entry is the checked one.
        setEnterToSend(QString());
        ChatToolBar bar(0);
        QSignalSpy texts(&bar, &ChatToolBar::sigSendText);
        const QList<QAction *> entries = bar.enterMenu()->actions();
        QCOMPARE(entries.size(), 2);
        QVERIFY(entries.at(0)->isChecked());
        entries.at(1)->trigger();
        QCOMPARE(SettingsController::getInstance()->getValue("enterToSend", "chat").toString(), QString("false"));
        bar.inputBox()->insertPlainText("一");
        QTest::keyClick(bar.inputBox(), Qt::Key_Return);
        QCOMPARE(texts.size(), 0);
        QTest::keyClick(bar.inputBox(), Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(texts.size(), 1);
        // The first Return only broke the line, and that line break goes out with the text: it is
        // not trimmed.
        QCOMPARE(texts.first().first().toString(), QString("一\n"));
        QVERIFY(bar.inputBox()->toPlainText().isEmpty());
        entries.at(0)->trigger();
        QCOMPARE(SettingsController::getInstance()->getValue("enterToSend", "chat").toString(), QString("true"));
    }

    void offlineRefusesEverySend()
    {
        ChatToolBar bar(0);
        QSignalSpy prompts(&bar, &ChatToolBar::sigShowPrompt);
        QSignalSpy texts(&bar, &ChatToolBar::sigSendText);
        QSignalSpy files(&bar, &ChatToolBar::sigSendFiles);
        QSignalSpy pictures(&bar, &ChatToolBar::sigScreenShot);
        OnlineStatController::getInstance()->setonlineStat(1);
        bar.inputBox()->setPlainText("留着");
        bar.slot_onSendMsg();
        bar.onSendFiles({ "file:///tmp/a.txt" });
        bar.onSendPicture(QUrl("file:///tmp/a.png"));
        bar.onRecordAudio();
        // One prompt for each of the four attempts: text, files, picture and recording. The
        // written text stays in the box, so it can be sent once the user is back on line.
        QCOMPARE(prompts.size(), 4);
        for (const QList<QVariant> &prompt : prompts)
            QCOMPARE(prompt.first().toString(), QString("您已离线，请上线后重试！"));
        QCOMPARE(texts.size() + files.size() + pictures.size(), 0);
        QCOMPARE(bar.inputBox()->toPlainText(), QString("留着"));
        QVERIFY(!bar.isRecording());
    }

    // A clip that reaches 60 s off line is dropped with the prompt; one cancelled off line stops.
    void clipsOffLine_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("sixty seconds") << false;
        QTest::newRow("cancelled") << true;
    }

    void clipsOffLine()
    {
        QFETCH(bool, cancel);
        // Declared before the bar and therefore destroyed after it.
        const InjectedTone microphone(700, 120.0, this);
        ChatToolBar bar(0);
        QSignalSpy clips(&bar, &ChatToolBar::sigSendAudio);
        QSignalSpy prompts(&bar, &ChatToolBar::sigShowPrompt);
        bar.onRecordAudio();
        QVERIFY(bar.isRecording());
        // The state changes only after recording has begun, because off line onRecordAudio refuses
        // to start at all.
        OnlineStatController::getInstance()->setonlineStat(1);
        if (cancel) {
            bar.slot_onCancelRecording();
            QCOMPARE(prompts.size(), 0);
        } else {
            // The timer slot is called directly, one call for each second, so the test does not
            // wait a real minute.
            for (int second = 0; second < ChatToolBar::MaxClipSeconds; ++second)
                bar.slot_onRecordTimeout();
            QCOMPARE(prompts.size(), 1);
            QCOMPARE(prompts.first().first().toString(), QString("您已离线，请上线后重试！"));
        }
        QVERIFY(!bar.isRecording());
        QCOMPARE(bar.recordedSeconds(), 0);
        QVERIFY(!bar.findChild<QPushButton *>("recordBtn")->isChecked());
        QCOMPARE(clips.size(), 0);
    }

    // On line, the 60th second sends the clip without a click.
    void clipEndsAtSixtySeconds()
    {
        const InjectedTone microphone(700, 120.0, this);
        ChatToolBar bar(0);
        QSignalSpy clips(&bar, &ChatToolBar::sigSendAudio);
        bar.onRecordAudio();
        QVERIFY(bar.isRecording());
        // The bar itself is never shown, so isVisible() would be false for all its children;
        // isVisibleTo(&bar) tells whether the label would show along with the bar.
        QVERIFY(bar.findChild<QLabel *>("recordLabel")->isVisibleTo(&bar));
        // Checks the boundary: 59 ticks send nothing, the 60th sends exactly one clip, whose
        // second signal argument is its length, 60.
        for (int second = 0; second < ChatToolBar::MaxClipSeconds - 1; ++second)
            bar.slot_onRecordTimeout();
        QCOMPARE(clips.size(), 0);
        bar.slot_onRecordTimeout();
        QCOMPARE(clips.size(), 1);
        QCOMPARE(clips.first().at(1).toInt(), 60);
        QVERIFY(!bar.findChild<QLabel *>("recordLabel")->isVisibleTo(&bar));
    }

    void receiptButtonFlips()
    {
        ChatToolBar bar(0);
        QVERIFY(!bar.getReceiptStat());
        bar.slot_onReceiptBtnClicked();
        QVERIFY(bar.getReceiptStat());
        QCOMPARE(bar.findChild<QPushButton *>("receiptBtn")->toolTip(), QString("需要回执"));
        // The setter must bring the button along, tool tip and checked state, just as the click
        // slot does.
        bar.setReceiptStat(false);
        QCOMPARE(bar.findChild<QPushButton *>("receiptBtn")->toolTip(), QString("不需要回执"));
        QVERIFY(!bar.findChild<QPushButton *>("receiptBtn")->isChecked());
    }

    // A mention picked twice goes out once, a mention deleted from the text not at all; the
    // member's name is inserted as text, never as mark-up.
    void circleSendListsTheSurvivingMentions()
    {
        // A bar made with 1 sends through sigSendCircleText and passes the mentions along; those
        // made with 0 above send through sigSendText.
        ChatToolBar bar(1);
        QSignalSpy sent(&bar, &ChatToolBar::sigSendCircleText);
        bar.slot_onAtUserItemClicked("10002", "王芳");
        bar.slot_onAtUserItemClicked("10002", "王芳");
        bar.slot_onAtUserItemClicked("10004", "<b>刘洋</b>");
        bar.slot_onAtUserItemClicked("10003", "李娜");
        QCOMPARE(bar.inputBox()->toPlainText(), QString("@王芳 @王芳 @<b>刘洋</b> @李娜 "));
        QTextCursor cursor = bar.inputBox()->textCursor();
        cursor.movePosition(QTextCursor::End);
        // "@李娜 " is four characters, counting the "@" and the space put after each mention, so
        // exactly the last mention is removed.
        cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, 4);
        cursor.removeSelectedText();
        bar.slot_onSendMsg();
        QCOMPARE(sent.size(), 1);
        // The accounts travel as one string joined by colons, in the order picked: 10002 once
        // despite two picks, then 10004, and no 10003. The picks are cleared afterwards, or they
        // would leak into the next message.
        QCOMPARE(sent.first().at(1).toStringList(), QStringList { "10002:10004" });
        QVERIFY(bar.pickedMentions().isEmpty());
        QVERIFY(bar.inputBox()->toPlainText().isEmpty());
    }

    // Picking while "@" and part of a name are typed replaces them by the mention.
    void pickingReplacesThePartlyTypedName()
    {
        ChatToolBar bar(1);
        bar.inputBox()->textCursor().insertText("会议 @wa");
        bar.slot_onAtUserItemClicked("10002", "王芳");
        // Only "@wa" gives way to the mention; the text before it stays.
        QCOMPARE(bar.inputBox()->toPlainText(), QString("会议 @王芳 "));
    }

    void pickerSizeAndKeys()
    {
        AtUserListWidget picker;
        QVariantList five;
        for (int i = 0; i < 5; ++i)
            five.append(QVariantMap { { "name", QString("成员%1").arg(i) }, { "phone", "138" }, { "userekid", 10001 + i } });
        picker.refreshListWidget(five);
        // The height follows the rows, 20 pixels each plus 2: five rows give 5 * 20 + 2 = 102, and
        // the empty list below gives 2.
        QCOMPARE(picker.height(), 102);
        auto *row = qobject_cast<AtUserItemWidget *>(picker.itemWidget(picker.item(0)));
        QCOMPARE(row->text(), QString("成员0(138)"));
        QSignalSpy picked(&picker, &AtUserListWidget::sig_itemClicked);
        // The press alone picks, without a release. The signal carries the account and the bare
        // name, not the row's text with the phone in brackets.
        QTest::mousePress(row, Qt::LeftButton);
        QCOMPARE(picked.size(), 1);
        QCOMPARE(picked.first(), QList<QVariant>({ "10001", "成员0" }));
        picker.refreshListWidget({});
        QCOMPARE(picker.height(), 2);

        QSignalSpy typed(&picker, &AtUserListWidget::sigInputString);
        QSignalSpy back(&picker, &AtUserListWidget::sigBackSpace);
        // Hidden: the filter takes nothing.
        QTest::keyClick(&picker, Qt::Key_A);
        QCOMPARE(typed.size(), 0);
        picker.show();
        QTest::keyClick(&picker, 'a');
        QTest::keyClick(&picker, Qt::Key_BracketLeft);
        QTest::keyClick(&picker, Qt::Key_Escape);
        QTest::keyClick(&picker, Qt::Key_Return);
        QTest::keyClick(&picker, Qt::Key_Backspace);
        // Five keys, two texts: "a" and Return, which arrives as "\n". "[" and Escape yield no
        // text, and Backspace has a signal of its own.
        QCOMPARE(typed.size(), 2);
        QCOMPARE(typed.at(0).first().toString(), QString("a"));
        QCOMPARE(typed.at(1).first().toString(), QString("\n"));
        QCOMPARE(back.size(), 1);
    }

    void memberNameLine_data()
    {
        QTest::addColumn<QVariantMap>("card");
        QTest::addColumn<bool>("administrator");
        QTest::addColumn<QString>("line");
        // A card without a post gets the default "成员"; a post is shown as stored, and the
        // administrator's mark is added after it rather than replacing it.
        QTest::newRow("no post") << QVariantMap { { "name", "王芳" } } << false << "王芳[成员]";
        QTest::newRow("post") << QVariantMap { { "name", "王芳" }, { "post", "Manager" } } << false << "王芳[Manager]";
        QTest::newRow("administrator") << QVariantMap { { "name", "张伟" }, { "post", "总经理" } } << true << "张伟[总经理][管理员]";
    }

    void memberNameLine()
    {
        QFETCH(QVariantMap, card);
        QFETCH(bool, administrator);
        QFETCH(QString, line);
        QCOMPARE(CircleUserDelegate::nameLine(card, administrator), line);
    }

    void uniqueFileNames()
    {
        QTemporaryDir folder;
        const QString first = UniquePath::of(folder.path(), "20261214101010", ".png");
        QCOMPARE(first, folder.path() + QDir::separator() + "20261214101010.png");
        // The temporary QFile closes at the end of the statement but leaves an empty file behind,
        // so the name is now taken. The next free name counts from 2, with the number placed
        // before the suffix.
        QFile(first).open(QIODevice::WriteOnly);
        const QString second = UniquePath::of(folder.path(), "20261214101010", ".png");
        QCOMPARE(second, folder.path() + QDir::separator() + "20261214101010-2.png");
    }
};

EK_TEST_MAIN(TestChatPaneParts)
#include "tst_chatpaneparts.moc"
