/*
 * Builds single rows and bubbles from hand-made records and checks the rules for their state,
 * text, size and signals. Rows read a one-line QStandardItemModel through numbered roles, while
 * bubbles get their data from textData or bubbleOf and later changes through updateStatus. Status
 * widgets may not exist until a state needs them, so the helper shown accepts null. Several tests
 * need a real window or a grab() first, because sizes and cut texts are settled by layout and
 * painting. The last ones cover the small labels and the mention strip.
 */
#include "chatwarnwidget.h"
#include "circlemention.h"
#include "elidedlabel.h"
#include "ektestgui.h"
#include "memberchatrecordwidget.h"
#include "memberhistoryrecordwidget.h"
#include "recordcontenttexthistory.h"
#include "picturerotationlabel.h"
#include "recordcontentaudio.h"
#include "recordcontenttext.h"
#include "recordslist.h"
#include "recordsystemnotice.h"
#include "shellstartup.h"
#include "utils.h"

#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTextBlock>
#include <QVBoxLayout>
#include <QTextDocument>

#include <memory>

namespace {

// The text goes in exactly as given, so a caller that wants escaped text or emoticon pictures has
// to convert it first. Several names are separated by colons, as in the mention test below.
RECORDCONTENTDATA textData(const QString &text, bool send, RCORD_STATUS status, int kind = WIDGET_ONE_TO_ONE,
    const QString &names = QString())
{
    RECORDCONTENTDATA data;
    data.content = text;
    data.send = send;
    data.widgetType = static_cast<WIDGET_TYPE>(kind);
    data.status = status;
    data.atUserNames = names;
    return data;
}

// A text or a voice clip bubble in a state.
std::unique_ptr<RecordContentBase> bubbleOf(const QString &kind, bool send, RCORD_STATUS status)
{
    if (kind == QLatin1String("text"))
        return std::make_unique<RecordContentText>(textData("你好", send, status));
    // Any kind other than "text" becomes a clip. The path leads nowhere, which does no harm
    // because these tests do not play it.
    RECORDCONTENTDATA data = textData(QString(), send, status);
    data.content = QVariantMap { { "second", 3 }, { "filepath", "/nonexistent/clip" } };
    return std::make_unique<RecordContentAudio>(data);
}

// What a text or clip bubble shows of its message: the text, or the length and loudspeaker.
bool contentShown(RecordContentBase &bubble)
{
    if (auto *text = qobject_cast<RecordContentText *>(&bubble))
        return text->textLabel()->isVisibleTo(&bubble);
    // Handles just the two kinds that bubbleOf makes: the cast result is used without a check, so
    // another bubble type must not be passed. A clip counts as shown when both its length and its
    // loudspeaker are.
    auto *clip = qobject_cast<RecordContentAudio *>(&bubble);
    return clip->lengthLabel()->isVisibleTo(&bubble) && clip->iconLabel()->isVisibleTo(&bubble);
}

// A status widget that was not created is null and counts as not shown, the same as one that
// exists but is hidden.
bool shown(QWidget *status, QWidget *bubble)
{
    return status && status->isVisibleTo(bubble);
}

} // namespace

// The rules of the rows and bubbles of the conversation view, without a conversation.
class TestRecordBubbles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Spinner, marks and notice pictures come from resource paths, so they must be registered
        // before a test builds a widget.
        ShellStartup::registerResources();
    }

    // The sign adds the receipt to the message state: 1 for asked, 2 for read. It overrides the
    // sent states, so 4 with sign 1 gives asked, but not a message still being sent: 0 with sign 2
    // stays RCORD_SENDING.
    void displayState_data()
    {
        QTest::addColumn<int>("msgstate");
        QTest::addColumn<int>("sign");
        QTest::addColumn<bool>("send");
        QTest::addColumn<int>("state");
        QTest::newRow("sending, read receipt") << 0 << 2 << true << int(RCORD_SENDING);
        QTest::newRow("sent") << 1 << 0 << true << int(RCORD_SENT);
        QTest::newRow("acknowledged 2") << 2 << 0 << true << int(RCORD_SENT);
        QTest::newRow("acknowledged 4, asked") << 4 << 1 << true << int(RCORD_RECEIPT_ASKED);
        QTest::newRow("read") << 1 << 2 << true << int(RCORD_RECEIPT_READ);
        // State 3 with sign 1 depends on the direction. For an own message the failure wins,
        // because it has to be sent again; for a received one, in the next row, the receipt wins.
        QTest::newRow("own failed, asked") << 3 << 1 << true << int(RCORD_FAILED);
        QTest::newRow("received failed, asked") << 3 << 1 << false << int(RCORD_RECEIPT_ASKED);
        QTest::newRow("received failed") << 3 << 0 << false << int(RCORD_FAILED);
        QTest::newRow("5") << 5 << 0 << true << int(RCORD_FAILED);
        QTest::newRow("not logged in") << 6 << 0 << true << int(RCORD_FAILED);
        QTest::newRow("timed out") << 7 << 0 << true << int(RCORD_FAILED);
        QTest::newRow("8") << 8 << 0 << false << int(RCORD_FAILED);
        QTest::newRow("peer receipt 9") << 9 << 0 << true << int(RCORD_NONE);
        QTest::newRow("hidden") << -1 << 0 << false << int(RCORD_NONE);
        // State -1 shows nothing by itself, yet sign 2 still comes through as read.
        QTest::newRow("hidden, read") << -1 << 2 << false << int(RCORD_RECEIPT_READ);
    }

    void displayState()
    {
        QFETCH(int, msgstate);
        QFETCH(int, sign);
        QFETCH(bool, send);
        QFETCH(int, state);
        // Compared as int so that a failure prints both numbers.
        QCOMPARE(int(recordDisplayStatus(msgstate, sign, send)), state);
    }

    // The row holds a valid type and text, so the empty answers below come from the unsupported
    // kind 2 and not from missing data.
    void otherConversationKindReadsNothing()
    {
        QStandardItemModel model;
        auto *row = new QStandardItem;
        row->setData(0, 259);
        // Role 259 holds the record's type: 0 is a text, and the notice test below uses 8. Role
        // 263 holds the content.
        row->setData("text", 263);
        row->setData(0, 265);
        model.appendRow(row);
        // The widget works from an index into the model, so the model is declared first and
        // outlives it.
        MemberChatRecordWidget widget(static_cast<WIDGET_TYPE>(2), model.index(0, 0));
        QCOMPARE(widget.getContentType(), -1);
        QVERIFY(!widget.getContent().isValid());
        QCOMPARE(int(widget.getCurrStatus()), int(RCORD_NONE));
        QVERIFY(widget.getAtUserNames().isEmpty());
        QVERIFY(!widget.bubble());
    }

    void historyRowHeadsWithNameAndTime_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("send");
        QTest::addColumn<QString>("colour");
        QTest::newRow("own") << "张伟" << true << "#69e1a9";
        QTest::newRow("received") << "王芳 <b>" << false << "#0099ff";
        // An empty colour marks the case where the row must stay empty, without heading or layout.
        QTest::newRow("no name") << "" << false << "";
    }

    void historyRowHeadsWithNameAndTime()
    {
        QFETCH(QString, name);
        QFETCH(bool, send);
        QFETCH(QString, colour);
        QStandardItemModel model;
        auto *row = new QStandardItem;
        row->setData(0, 259);
        // The remaining roles of a history row: 261 the direction, 262 the name, 264 the time as
        // ready text.
        row->setData(send, 261);
        row->setData(name, 262);
        row->setData("2026/12/14 10:00:00", 264);
        model.appendRow(row);
        MemberHistoryRecordWidget widget(WIDGET_ONE_TO_ONE, model.index(0, 0));
        // Without a name nothing is built, so the other labels must not be touched and the test
        // ends here.
        if (colour.isEmpty()) {
            QVERIFY(!widget.nameLabel() && !widget.layout());
            return;
        }
        QCOMPARE(widget.nameLabel()->text(), name);
        // With plain text the "<b>" in the second name is shown as typed instead of turning the
        // heading bold.
        QCOMPARE(widget.nameLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(widget.timeLabel()->text(), QString("2026/12/14 10:00:00"));
        // The colour of the time tells own from received messages, while the texts are built
        // alike.
        QCOMPARE(widget.timeLabel()->palette().color(QPalette::WindowText), QColor(colour));
        // A text gets the history page's own text bubble under the heading.
        QVERIFY(qobject_cast<RecordContentTextHistory *>(widget.bubble()));
        // The row is as tall as its layout asks: heading, bubble, margins and spacing, nothing cut.
        QCOMPARE(widget.height(), widget.layout()->sizeHint().height());
        // A lower limit that does not rely on the layout's own hint: name, bubble and 10 pixels
        // more have to fit. A layout that forgot the bubble would pass the comparison above but
        // fail here.
        QVERIFY(widget.height() >= widget.nameLabel()->sizeHint().height() + widget.bubble()->height() + 10);
    }

    void noticeShowsItsTextAsWritten()
    {
        QStandardItemModel model;
        auto *row = new QStandardItem;
        row->setData(8, 259);
        const QString notice = "对方已成功接收了您发送的离线文件\"<b>报告</b>.pdf\"(12KB)。 ";
        row->setData(notice, 263);
        model.appendRow(row);
        RecordSystemNotice widget(WIDGET_ONE_TO_ONE, model.index(0, 0));
        QTextDocument shown;
        // The label holds rich text, so it is rendered through a document and compared as plain
        // text. The picture becomes an object replacement character there, which is removed along
        // with the zero-width space, and trimming takes care of the blanks at the ends.
        shown.setHtml(widget.label()->text());
        // The invisible break chance before the name's quote aside, it reads as written.
        QCOMPARE(shown.toPlainText().remove(QChar::ObjectReplacementCharacter).remove(QChar(0x200B)).trimmed(),
            notice.trimmed());
        QVERIFY(widget.label()->text().startsWith("<img src= :/qml/ekvo/delegate/images/alert-sucess.png> "));
        // A label shows no error for a picture it cannot load, so the path used in the mark-up is
        // loaded here separately.
        QVERIFY(!QPixmap(":/qml/ekvo/delegate/images/alert-sucess.png").isNull());
        QVERIFY(widget.label()->minimumWidth() >= 300);
        // The row adds 8 pixels to the height the label asks for, so a notice that wraps makes the
        // row taller as well.
        QCOMPARE(widget.height(), widget.label()->sizeHint().height() + 8);
    }

    // The minimum width counts what a reader sees: an emoticon, a mention's mark-up or an escaped
    // sign is as wide as the one character it shows.
    void textWidth_data()
    {
        // The minimum is 12 pixels for each visible character if the text has at least one Chinese
        // one: 10 characters give 120 and 26 give 312, which is also the maximum width.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("mentioned");
        QTest::addColumn<int>("minimum");
        const int single = int(WIDGET_ONE_TO_ONE);
        QTest::newRow("10 Chinese") << QString(10, QChar(u'字')) << single << QString() << 120;
        QTest::newRow("25 Chinese") << QString(25, QChar(u'字')) << single << QString() << 300;
        QTest::newRow("26 Chinese") << QString(26, QChar(u'字')) << single << QString() << 312;
        // Four characters, the break and four more make 9 * 12 = 108.
        QTest::newRow("a break is one character")
            << QString(4, QChar(u'字')) + "\n" + QString(4, QChar(u'字')) << single << QString() << 108;
        // One Chinese character is enough for the Latin ones to count in full: 4 * 12 = 48.
        QTest::newRow("one Chinese in Latin") << "abc字" << single << QString() << 48;
        // Without a Chinese character there is no minimum at all, however long the text.
        QTest::newRow("Latin only") << QString(200, 'a') << single << QString() << 0;
        // The code between the two carets becomes one picture, so the text counts as 3 characters:
        // 3 * 12 = 36.
        QTest::newRow("emoticon") << "你好^se^" << single << QString() << 36;
        // Counted as the reader sees it, 3 + 1 + 4 = 8 characters give 96. Counting the escaped
        // form would give far more.
        QTest::newRow("escaped signs") << "<b>字</b>" << single << QString() << 96;
        // The sign, two characters of the name, a blank and three more make 7 * 12 = 84. The
        // mark-up that highlights the mention must not be counted.
        QTest::newRow("mention") << "@王芳 看一下" << int(WIDGET_CIRCLE) << "王芳" << 84;
    }

    void textWidth()
    {
        QFETCH(QString, text);
        QFETCH(int, kind);
        QFETCH(QString, mentioned);
        QFETCH(int, minimum);
        // As the conversation's model hands the text on: escaped, emoticons as pictures.
        RecordContentText bubble(textData(Utils::getInstance()->messageMarkup(text), false, RCORD_SENT, kind, mentioned));
        QCOMPARE(bubble.textLabel()->minimumWidth(), minimum);
        QCOMPARE(bubble.textLabel()->maximumWidth(), 312);
        // Even the widest text keeps the bubble within 312 + 16 + 14 = 342 pixels.
        QVERIFY(bubble.width() <= 312 + 16 + 14);
        // A short text must not get a wide bubble either: for the emoticon row with its minimum of
        // 36 the limit is 36 + 16 + 14 + 30 = 96. Rows without a minimum, or with one of 300 and
        // more, are left out.
        if (minimum > 0 && minimum < 300)
            QVERIFY2(bubble.width() <= minimum + 16 + 14 + 30, qPrintable(QString::number(bubble.width())));
    }

    // A shown bubble gives its label the room the label's height was counted for: no line is cut.
    void wholeTextShows_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("send");
        QTest::newRow("Latin words, own") << "hello from wangfang" << true;
        QTest::newRow("Latin words, received") << "hello from wangfang" << false;
        QTest::newRow("Latin, wrapping") << QString("many words of an English text ").repeated(6) << false;
        QTest::newRow("Chinese and Latin") << "今天 meeting at 3 点" << true;
    }

    void wholeTextShows()
    {
        QFETCH(QString, text);
        QFETCH(bool, send);
        // A shown window is needed, since the label gets its real width from the layout. The
        // window owns the bubble and deletes it at the end of the test.
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *bubble = new RecordContentText(textData(text, send, RCORD_SENT), &window);
        layout->addWidget(bubble);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QLabel *label = bubble->textLabel();
        // Wrapping depends on the width, so the height needed is worked out for the width the
        // label really has. The layout may settle a little after the window is exposed, hence the
        // retry.
        QTRY_VERIFY(label->height() >= label->heightForWidth(label->width()));
        QVERIFY(bubble->rect().contains(label->geometry()));
    }

    void mentionsAreMarkedInCirclesOnly_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("marks");
        // The text mentions the first name twice and the second once, which makes three marks.
        QTest::newRow("circle") << int(WIDGET_CIRCLE) << 3;
        QTest::newRow("one-to-one") << int(WIDGET_ONE_TO_ONE) << 0;
    }

    void mentionsAreMarkedInCirclesOnly()
    {
        QFETCH(int, kind);
        QFETCH(int, marks);
        const QString text = "@王芳 和 @李娜 看一下，@王芳 李娜";
        // Both kinds get the same text and names, so the missing marks in a one-to-one chat come
        // from the kind alone.
        const QString shown = RecordContentText::labelText(textData(text, false, RCORD_SENT, kind, "王芳:李娜"));
        QCOMPARE(shown.count("<span style=\"font-weight:600; color:#0f76bd;\">"), marks);
        // The name at the very end has no "@" before it and must stay plain even in a circle.
        QVERIFY(shown.endsWith(" 李娜"));
    }

    void receivedReceiptAskedTextGivesTheReadReceipt_data()
    {
        QTest::addColumn<bool>("send");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("receipts");
        // Two receipts for two clicks: the bubble does not remember that it has already sent one.
        // It goes by the status in its data, which a click leaves as it is.
        QTest::newRow("received, asked") << false << int(RCORD_RECEIPT_ASKED) << 2;
        QTest::newRow("own, asked") << true << int(RCORD_RECEIPT_ASKED) << 0;
        QTest::newRow("received, read") << false << int(RCORD_RECEIPT_READ) << 0;
    }

    void receivedReceiptAskedTextGivesTheReadReceipt()
    {
        QFETCH(bool, send);
        QFETCH(int, state);
        QFETCH(int, receipts);
        RecordContentText bubble(textData("请阅读", send, static_cast<RCORD_STATUS>(state)));
        QSignalSpy read(&bubble, &RecordContentBase::sigReadReceiptMsg);
        QTest::mouseClick(&bubble, Qt::LeftButton);
        QTest::mouseClick(&bubble, Qt::LeftButton);
        // An own message and one already read must not answer a click with a receipt.
        QCOMPARE(read.size(), receipts);
    }

    void updateWithoutContentChangesOnlyTheLook()
    {
        RecordContentText bubble(textData("请阅读", false, RCORD_RECEIPT_ASKED));
        // While a receipt is asked for, the cover hides the text of a received message until it is
        // clicked.
        QVERIFY(bubble.textLabel()->isHidden());
        // A default-made record counts as no content: the look changes to read and the text
        // appears, but the stored record stays as it was.
        bubble.updateStatus(RCORD_RECEIPT_READ, RECORDCONTENTDATA());
        QVERIFY(!bubble.textLabel()->isHidden());
        QCOMPARE(int(bubble.recordData().status), int(RCORD_RECEIPT_ASKED));
        QSignalSpy read(&bubble, &RecordContentBase::sigReadReceiptMsg);
        QTest::mouseClick(&bubble, Qt::LeftButton);
        // The stored status is still asked, so a click sends the receipt again although the bubble
        // already looks read.
        QCOMPARE(read.size(), 1);
    }

    void textAndClipShowTheirStatesAlike_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("send");
        QTest::addColumn<QList<int>>("states");
        QTest::addColumn<bool>("spinner");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<QString>("receipt"); // the own label's text, "cover", or none shown
        // Each list is a path of states: the first is given at creation and the others follow as
        // updates. This way leftovers of an earlier state, such as a running spinner, are found
        // too.
        const QList<int> sendingThenAsked { RCORD_SENDING, RCORD_RECEIPT_ASKED };
        for (const QString kind : { "text", "clip" }) {
            // Returns a pointer because a lambda without a declared return type would return the
            // row by value, and QTestData cannot be copied. Qt Test keeps the row, so the pointer
            // stays good for the rest of the statement.
            auto row = [&kind](const char *name) { return &QTest::newRow(qPrintable(kind + ", " + name)); };
            *row("own sending") << kind << true << QList<int> { RCORD_SENDING } << true << false << QString();
            *row("own failed after sending") << kind << true << QList<int> { RCORD_SENDING, RCORD_FAILED } << false
                                             << true << QString();
            *row("own sent after failing") << kind << true << QList<int> { RCORD_FAILED, RCORD_SENT } << false << false
                                           << QString();
            *row("own asked after sending") << kind << true << sendingThenAsked << false << false << QString("未读");
            *row("own read after asked") << kind << true << QList<int> { RCORD_RECEIPT_ASKED, RCORD_RECEIPT_READ }
                                         << false << false << QString("已读");
            *row("received sending or failed") << kind << false << QList<int> { RCORD_SENDING, RCORD_FAILED } << false
                                               << false << QString();
            *row("received asked") << kind << false << QList<int> { RCORD_RECEIPT_ASKED } << false << false
                                   << QString("cover");
            *row("received read after asked") << kind << false << QList<int> { RCORD_RECEIPT_ASKED, RCORD_RECEIPT_READ }
                                              << false << false << QString();
        }
    }

    void textAndClipShowTheirStatesAlike()
    {
        QFETCH(QString, kind);
        QFETCH(bool, send);
        QFETCH(QList<int>, states);
        QFETCH(bool, spinner);
        QFETCH(bool, failed);
        QFETCH(QString, receipt);
        // Building with the first state and updating with the rest tests both ways into a state.
        // The updates carry no content and so must leave the message itself alone.
        const auto bubble = bubbleOf(kind, send, static_cast<RCORD_STATUS>(states.first()));
        for (int state : states.mid(1))
            bubble->updateStatus(static_cast<RCORD_STATUS>(state), RECORDCONTENTDATA());
        QCOMPARE(shown(bubble->spinner(), bubble.get()), spinner);
        // A failed message needs both the link for sending again and the mark.
        QCOMPARE(shown(bubble->resendLink(), bubble.get()) && shown(bubble->failedMark(), bubble.get()), failed);
        QLabel *label = bubble->receiptLabel();
        // An own bubble shows the receipt as a text, a received one as a cover whose wording is
        // not compared. If the label is hidden or missing, the empty string matches the rows that
        // expect none.
        const QString shownReceipt = !shown(label, bubble.get()) ? QString() : send ? label->text() : QString("cover");
        QCOMPARE(shownReceipt, receipt);
        // The content disappears under the cover and in no other state of the table.
        QCOMPARE(contentShown(*bubble), receipt != "cover");
        // Uncovered again, a received bubble looks as one that never had the cover.
        if (!send && states.contains(RCORD_RECEIPT_ASKED) && receipt.isEmpty()) {
            // Built as read from the start, so it has not had a cover. Equal size and margins show
            // that taking the cover away left no room behind.
            const auto fresh = bubbleOf(kind, false, RCORD_RECEIPT_READ);
            QCOMPARE(bubble->size(), fresh->size());
            QCOMPARE(bubble->layout()->contentsMargins(), fresh->layout()->contentsMargins());
        }
    }

    void ownStatesReuseTheirWidgets()
    {
        QWidget window;
        // Belongs to the window, which is shown so that isVisible and the geometry below have real
        // values.
        auto *bubble = new RecordContentText(textData("你好", true, RCORD_SENDING), &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The painted frame begins 26 pixels in while the message is being sent, which leaves room
        // for the spinner at its left.
        QCOMPARE(bubble->getSendDrawStartX(), 18 + 8);
        bubble->updateStatus(RCORD_FAILED, RECORDCONTENTDATA());
        // Kept for later: after a second failure the bubble must come back to this same label.
        QLabel *link = bubble->resendLink();
        QVERIFY(link && link->isVisible() && bubble->spinner()->isHidden());
        // The whole of "重发" shows.
        QVERIFY2(link->width() >= link->sizeHint().width(),
            qPrintable(QString("%1 of %2").arg(link->width()).arg(link->sizeHint().width())));
        // A hidden spinner has to stop its animation too, or it would go on using time unseen.
        QCOMPARE(bubble->spinnerAnimation()->state(), QAbstractAnimation::Stopped);
        // The link's width depends on the font, so the start is worked out from its size hint:
        // with a hint of 24 it would be 24 + 22 + 8 + 8 = 62.
        QCOMPARE(bubble->getSendDrawStartX(), link->sizeHint().width() + 22 + 8 + 8);
        // The frame is painted right of the link and the mark, and left of the text: none covers another.
        for (QWidget *status : { static_cast<QWidget *>(link), static_cast<QWidget *>(bubble->failedMark()) })
            QVERIFY2(status->geometry().right() < bubble->getSendDrawStartX(),
                qPrintable(QString("%1 ends at %2, the frame starts at %3")
                               .arg(status->objectName()).arg(status->geometry().right()).arg(bubble->getSendDrawStartX())));
        QVERIFY(bubble->textLabel()->geometry().left() > bubble->getSendDrawStartX());
        QSignalSpy resend(bubble, &RecordContentBase::sigResendMsg);
        // Sends the label's signal directly, which saves finding the position of the link inside
        // the text.
        emit link->linkActivated("resend");
        QCOMPARE(resend.size(), 1);
        bubble->updateStatus(RCORD_SENDING, RECORDCONTENTDATA());
        QVERIFY(link->isHidden() && bubble->spinner()->isVisible());
        QCOMPARE(bubble->spinnerAnimation()->state(), QAbstractAnimation::Running);
        bubble->updateStatus(RCORD_FAILED, RECORDCONTENTDATA());
        QCOMPARE(bubble->resendLink(), link);
        // One label after two failures: a new one each time would pile up over the old.
        QCOMPARE(bubble->findChildren<QLabel *>("resendLink").size(), 1);
        bubble->updateStatus(RCORD_SENT, RECORDCONTENTDATA());
        // Once sent there is nothing to show at the left, so the frame takes the room back and
        // starts at 0.
        QCOMPARE(bubble->getSendDrawStartX(), 0);
    }

    void menuPutsTheBubbleActionsFirst()
    {
        RecordContentText bubble(textData("你好", false, RCORD_SENT));
        // Calls the slot as a right click would, after which the bubble's menu exists and can be
        // read.
        bubble.slot_onCustomContextMenuRequested(QPoint(0, 0));
        QStringList texts;
        for (QAction *action : bubble.menu()->actions()) {
            if (!action->isSeparator())
                texts << action->text();
        }
        // Hidden before the comparison, because a failing QCOMPARE leaves the function at once and
        // the popup would stay open.
        bubble.menu()->hide();
        QCOMPARE(texts, (QStringList { "复制", "全选", "删除", "清屏", "获取漫游消息" }));
    }

    void spinnerTurnsItsPicture()
    {
        QPixmap picture(16, 16);
        picture.fill(Qt::blue);
        PictureRotationLabel spinner(picture);
        // setProperty returns true just for a property the class declares. An animation reaches
        // the rotation by this name, so renaming it would stop the spinner.
        QVERIFY(spinner.setProperty("rotation", 90));
        QCOMPARE(spinner.property("rotation").toInt(), 90);
        spinner.resize(16, 16);
        // grab() runs the paint code with the picture turned by 90 degrees.
        QVERIFY(!spinner.grab().isNull());
        // The extra parentheses keep this from being read as the declaration of a function.
        // Painting without a picture must work as well.
        PictureRotationLabel empty((QPixmap()));
        empty.resize(16, 16);
        QVERIFY(!empty.grab().isNull());
    }

    void elidedLabelShowsWhatFits()
    {
        ElidedLabel label("季度报告（最终版）.pdf");
        // The exact width of the whole text. At this width nothing may be cut, and one pixel less
        // must already shorten it.
        const int full = label.fontMetrics().horizontalAdvance(label.fullText());
        label.resize(full, 20);
        // Text and tool tip follow the new size once the label has been laid out and painted,
        // which grab() forces without showing it.
        label.grab();
        QCOMPARE(label.text(), label.fullText());
        // The tool tip appears just when the text is cut, since otherwise it would repeat what is
        // already readable.
        QVERIFY(label.toolTip().isEmpty());
        label.resize(full - 1, 20);
        label.grab();
        QVERIFY(label.text() != label.fullText());
        QCOMPARE(EkTest::shownToolTip(label.toolTip()), label.fullText());
    }

    void warnStripLeavesHidingToItsOwner()
    {
        ChatWarnWidget strip;
        strip.setId(7);
        strip.setMsgId("m");
        strip.show();
        QSignalSpy closed(&strip, &ChatWarnWidget::sig_close);
        QSignalSpy clicked(&strip, &ChatWarnWidget::clicked);
        strip.slot_onCloseBtnClicked();
        QCOMPARE(closed.takeFirst().first().toInt(), 7);
        // Closing just reports the strip's id; whoever owns the strip decides whether it goes
        // away.
        QVERIFY(strip.isVisible());
        // The right button must not count as a click on the strip, while the left one does.
        QTest::mouseClick(&strip, Qt::RightButton);
        QCOMPARE(clicked.size(), 0);
        QTest::mouseClick(&strip, Qt::LeftButton);
        QCOMPARE(clicked.size(), 1);
    }

    // The mention strip shows what a member typed, as typed, with the mentions highlighted; never the
    // mark-up it holds or carries.
    void mentionStripText_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        // The mark-up the input box holds for a mention picked from the list, as opposed to a name
        // typed by hand.
        const QString input = CircleMention::inputMarkup("张伟");
        QTest::newRow("typed mention") << "王芳" << "@张伟 看一下" << "王芳 : @张伟 看一下";
        QTest::newRow("picked mention") << "王芳" << input + "看一下" << "王芳 : @张伟 看一下";
        QTest::newRow("two picked mentions") << "王芳" << input + input + "开会" << "王芳 : @张伟 @张伟 开会";
        QTest::newRow("bold typed") << "王芳" << "<b>粗</b> @张伟" << "王芳 : <b>粗</b> @张伟";
        QTest::newRow("picture tag") << "王芳" << "<img src=\"http://127.0.0.1:9/x.png\">@张伟"
                                     << "王芳 : <img src=\"http://127.0.0.1:9/x.png\">@张伟";
        QTest::newRow("entity") << "王芳" << "&lt;张伟&gt; @张伟" << "王芳 : &lt;张伟&gt; @张伟";
        QTest::newRow("sender name with mark-up") << "<i>王</i>" << "@张伟 hi" << "<i>王</i> : @张伟 hi";
    }
    void mentionStripText()
    {
        QFETCH(QString, sender);
        QFETCH(QString, text);
        QFETCH(QString, shown);
        // Knows a single member and returns an empty name for any other id.
        const auto nameOf = [](const QString &ekid) { return ekid == "10001" ? QString("张伟") : QString(); };
        // Takes the same way as a real alert: the message becomes alert mark-up, then strip
        // mark-up together with the sender's name, and then goes into the label.
        const QVariantMap alert { { "sendname", sender }, { "msg", CircleMention::alertMarkup(text, "10001", nameOf) } };
        ChatWarnWidget strip;
        strip.setMarkup(RecordsList::mentionStripMarkup(alert));
        auto *label = strip.findChild<QLabel *>("chatWarnText");
        QTextDocument document;
        // Reads the text in the format the label uses, so that the comparison is with what a
        // reader sees. Typed tags and entities must survive as visible characters, which fails if
        // a step forgets to escape them or does it twice.
        if (label->textFormat() == Qt::PlainText)
            document.setPlainText(label->text());
        else
            document.setHtml(label->text());
        QCOMPARE(document.toPlainText(), shown);
        // Each mention in the highlight colour.
        const QString input = CircleMention::inputMarkup("张伟");
        int highlighted = 0;
        // A fragment is a run of text in one format, so a highlighted mention stands as a piece of
        // its own. Trimming drops a blank that belongs to the same run.
        for (QTextBlock::iterator piece = document.begin().begin(); !piece.atEnd(); ++piece) {
            if (piece.fragment().text().trimmed() == "@张伟")
                highlighted += piece.fragment().charFormat().foreground().color() == QColor("#0f76bd") ? 1 : 0;
        }
        // Rows with picked mentions expect one highlight for each, so two for the double one. The
        // other rows contain a single typed mention and expect one.
        QCOMPARE(highlighted, text.count(input) + (text.contains(input) ? 0 : 1));
    }
};

EK_TEST_MAIN(TestRecordBubbles)
#include "tst_recordbubbles.moc"
