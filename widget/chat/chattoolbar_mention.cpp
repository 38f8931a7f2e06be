// Mentions in the circle input: the @-list, completing typed names, picking members and the
// circle send with the mentioned account numbers.
#include "atuserlistwidget.h"
#include "chattoolbar.h"
#include "circlecontrollerwidget.h"
#include "screenplacement.h"
#include "textinputedwidget.h"

#include <QFont>
#include <QTextCursor>

namespace {
const QChar At = QLatin1Char('@');

bool endsWord(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\n') || c == QChar::ParagraphSeparator;
}

CircleControllerWidget *circles()
{
    return CircleControllerWidget::getInstance();
}
} // namespace

void ChatToolBar::initMentions()
{
    // Normal weight: the text after a mention is not drawn in the mention's bold (a weight of 0
    // would be Qt's thinnest).
    m_plainFormat.setProperty(QTextFormat::FontWeight, int(QFont::Normal));
    m_plainFormat.setProperty(QTextFormat::FontPointSize, 9.0);
    // A child of the input, so it is deleted with it, but its window flags make it a window of its
    // own that can reach beyond the input.
    m_atList = new AtUserListWidget(m_input);
    m_atList->hide();
    connect(m_input, &QTextEdit::textChanged, this, &ChatToolBar::slot_onTextEditChanged);
    connect(m_input, &QTextEdit::cursorPositionChanged, this, &ChatToolBar::slot_onCursorPositionChanged);
    connect(m_input, &TextInputedWidget::sigClicked, this, &ChatToolBar::slot_onChatTextEditClicked);
    connect(m_atList, &AtUserListWidget::sig_itemClicked, this, &ChatToolBar::slot_onAtUserItemClicked);
    connect(m_atList, &AtUserListWidget::sigInputString, this, &ChatToolBar::slot_onInputString);
    connect(m_atList, &AtUserListWidget::sigBackSpace, this, &ChatToolBar::slot_onBackSpace);
    connect(m_atList, &AtUserListWidget::sigDeletePressed, this, &ChatToolBar::slot_onDeletePressed);
    connect(m_atList, &AtUserListWidget::sigLeftPressed, this, &ChatToolBar::slot_onLeftPressed);
    connect(m_atList, &AtUserListWidget::sigRightPressed, this, &ChatToolBar::slot_onRightPressed);
    connect(m_atList, &AtUserListWidget::sigUpPressed, this, &ChatToolBar::slot_onUpPressed);
    connect(m_atList, &AtUserListWidget::sigDownPressed, this, &ChatToolBar::slot_onDownPressed);
    connect(m_atList, &AtUserListWidget::sigHomePressed, this, &ChatToolBar::slot_onHomePressed);
    connect(m_atList, &AtUserListWidget::sigEndPressed, this, &ChatToolBar::slot_onEndPressed);
}

void ChatToolBar::showAtList(const QVariantList &members)
{
    // No match hides the picker, so callers can pass on a look-up's result unchecked.
    if (members.isEmpty()) {
        m_atList->hide();
        return;
    }
    // Filled before it is placed, because the refresh sets the height on which the placement
    // depends.
    m_atList->refreshListWidget(members);
    // The caret's corner is mapped from the input to the toolbar and then to the screen. The 20 px
    // clear the current line: a caret at (300, 500) asks for (300, 520).
    const QPoint corner = m_input->mapToParent(m_input->cursorRect().topLeft());
    const QPoint at = mapToGlobal(corner);
    ScreenPlacement::moveInside(m_atList, QPoint(at.x(), at.y() + 20));
    m_atList->show();
}

void ChatToolBar::slot_onTextEditChanged()
{
    if (m_kind != 1)
        return;
    // One flag covers one textChanged, so code that edits twice has to set it twice.
    if (m_suppress) {
        m_suppress = false;
        return;
    }
    const QString text = m_input->toPlainText();
    const int position = m_input->textCursor().position();
    // At 0 no character stands before the cursor, and a position past the text would be out of
    // range for at().
    if (position <= 0 || position > text.size()) {
        m_atList->hide();
        return;
    }
    const QChar typed = text.at(position - 1);
    // Nothing is typed behind a fresh @, so this look-up gets no query, unlike the one below.
    if (typed == At) {
        showAtList(circles()->getCircleChatUserLately(m_circleId));
        return;
    }
    // With "hi @Li" and the cursor at 6, at is 3 and the query below is mid(4, 2), which is "Li".
    const int at = text.lastIndexOf(At, position - 1);
    if (!endsWord(typed)) {
        if (at < 0)
            m_atList->hide();
        else
            showAtList(circles()->getCircleChatUserByInputed(m_circleId, text.mid(at + 1, position - at - 1)));
        return;
    }
    // A word ends: a typed name that matches a member exactly becomes the mention.
    m_suppress = true;
    m_input->textCursor().deletePreviousChar();
    bool matched = false;
    if (at < 0) {
        m_atList->hide();
    } else {
        const QString query = text.mid(at + 1, position - 1 - at - 1);
        const QVariantList members = circles()->getCircleChatUserByInputed(m_circleId, query);
        if (members.isEmpty())
            m_atList->hide();
        for (const QVariant &member : members) {
            const QVariantMap map = member.toMap();
            if (map.value(QStringLiteral("name")).toString() != query)
                continue;
            matched = true;
            // The same path as a click on a row: it replaces the typed name by the mention and
            // adds the space itself.
            slot_onAtUserItemClicked(map.value(QStringLiteral("userekid")).toString(), query);
        }
    }
    // No member has this name, so the character removed above goes back in.
    if (!matched)
        insertPlain(QString(typed == QChar::ParagraphSeparator ? QLatin1Char('\n') : typed));
}

void ChatToolBar::slot_onAtUserItemClicked(QString strEkid, QString strName)
{
    m_atList->hide();
    // Gives the activation back to the input's window after a click in the picker.
    m_input->activateWindow();
    // Repeated picks are stored as they come; sendCircleText() drops the duplicates.
    m_atUsers.append(QVariantMap { { QStringLiteral("ekid"), strEkid }, { QStringLiteral("name"), strName } });
    const QString text = m_input->toPlainText();
    const int position = m_input->textCursor().position();
    // Right behind the @ only that one character goes, since insertMention() writes its own.
    if (position > 0 && text.at(position - 1) == At) {
        deleteBefore(1);
    } else {
        // For "hi @Li" with the cursor at 6, the @ at 3 lies behind the space at 2, so 3
        // characters go and "hi " stays. An @ before the last space belongs to an earlier word and
        // is left alone.
        const QString before = text.left(position);
        const int at = before.lastIndexOf(At);
        const int space = before.lastIndexOf(QLatin1Char(' '));
        if (at >= 0 && at > space)
            deleteBefore(position - at);
    }
    insertMention(strName);
    insertPlain(QStringLiteral(" "));
}

// Deletes one by one and sets the flag anew each time, since each deletion emits its own
// textChanged.
void ChatToolBar::deleteBefore(int count)
{
    QTextCursor cursor = m_input->textCursor();
    for (int i = 0; i < count; ++i) {
        m_suppress = true;
        cursor.deletePreviousChar();
    }
    m_input->setTextCursor(cursor);
}

// The member's name is escaped: only our own span is mark-up.
void ChatToolBar::insertMention(const QString &name)
{
    m_suppress = true;
    m_input->textCursor().insertHtml(QStringLiteral("<span style=\"font-weight:600; color:#0f76bd;\">@")
        + name.toHtmlEscaped() + QStringLiteral("</span>"));
}

// The plain format names no colour either, so the blue of a mention ends here too. The flag keeps
// this text from opening the list.
void ChatToolBar::insertPlain(const QString &text)
{
    m_suppress = true;
    m_input->textCursor().insertText(text, m_plainFormat);
}

void ChatToolBar::sendCircleText()
{
    const QString text = m_input->toPlainText();
    if (text.isEmpty())
        return;
    QStringList ids;
    for (const QVariant &picked : qAsConst(m_atUsers)) {
        const QVariantMap map = picked.toMap();
        const QString ekid = map.value(QStringLiteral("ekid")).toString();
        // A pick counts only while its "@name" is still in the text, and an id is taken once.
        if (!ids.contains(ekid) && text.contains(At + map.value(QStringLiteral("name")).toString()))
            ids.append(ekid);
    }
    // Ids 12 and 34 leave as a list with the one string "12:34"; without mentions that string is
    // empty.
    emit sigSendCircleText(text, { ids.join(QLatin1Char(':')) });
    m_atUsers.clear();
}

void ChatToolBar::slot_onAtBtnClicked()
{
    // The flag is not set, so this @ opens the list just as a typed one does.
    m_input->textCursor().insertText(QString(At));
    m_input->setFocus();
}

void ChatToolBar::slot_onChatTextEditClicked()
{
    if (m_atList)
        m_atList->hide();
}

// Typing changes the text along with the cursor and keeps the list; a bare caret move leaves the
// text as it was and closes it.
void ChatToolBar::slot_onCursorPositionChanged()
{
    const QString text = m_input->toPlainText();
    if (text == m_lastText && m_atList)
        m_atList->hide();
    m_lastText = text;
}

// Takes a key typed while the picker has the keyboard. Unlike insertPlain() it leaves the flag
// alone, so the insertion runs slot_onTextEditChanged() and the list follows the longer query.
void ChatToolBar::slot_onInputString(QString strInput)
{
    m_input->textCursor().insertText(strInput, m_plainFormat);
}

// Without the flag as well, so the members are looked up again for the shorter query.
void ChatToolBar::slot_onBackSpace()
{
    m_input->textCursor().deletePreviousChar();
}

void ChatToolBar::slot_onDeletePressed()
{
    m_input->textCursor().deleteChar();
}

// operation is a QTextCursor::MoveOperation. textCursor() returns a copy, so the visible caret
// moves only with setTextCursor().
void ChatToolBar::moveCursor(int operation)
{
    QTextCursor cursor = m_input->textCursor();
    cursor.movePosition(QTextCursor::MoveOperation(operation));
    m_input->setTextCursor(cursor);
}

void ChatToolBar::slot_onLeftPressed()
{
    moveCursor(QTextCursor::Left);
}

void ChatToolBar::slot_onRightPressed()
{
    moveCursor(QTextCursor::Right);
}

void ChatToolBar::slot_onUpPressed()
{
    moveCursor(QTextCursor::Up);
}

void ChatToolBar::slot_onDownPressed()
{
    moveCursor(QTextCursor::Down);
}

// Start is the beginning of the whole text, not of the line; End below is likewise the end of the
// whole text.
void ChatToolBar::slot_onHomePressed()
{
    moveCursor(QTextCursor::Start);
}

void ChatToolBar::slot_onEndPressed()
{
    moveCursor(QTextCursor::End);
}
