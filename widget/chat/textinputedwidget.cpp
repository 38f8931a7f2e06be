/*
 * Turns key presses, clicks, drops and pastes into signals for the owner and leaves the rest to
 * QTextEdit. Ctrl+V and the menu's paste entry meet in slot_onActionPaste, so both choose between
 * files, picture and text alike. The Return keys ask for the setting on each press, so no copy of
 * it is kept here.
 */
#include "textinputedwidget.h"

#include "clipboard.h"
#include "settingscontroller.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>

TextInputedWidget::TextInputedWidget(int kind, QWidget *parent)
    : QTextEdit(parent)
    , m_kind(kind)
    , m_clipboard(new Clipboard)
{
    setAttribute(Qt::WA_MouseTracking);
    // The right button opens our own menu from mousePressEvent; the editor's standard menu would
    // open after it at the same spot.
    setContextMenuPolicy(Qt::PreventContextMenu);
    setObjectName(QStringLiteral("mainTextEdit"));
}

TextInputedWidget::~TextInputedWidget()
{
    // Created without a parent, so it has to be deleted here.
    delete m_clipboard;
}

bool TextInputedWidget::enterSends()
{
    // Only the exact text "true" counts; "1" or "True" makes Return start a new line.
    return SettingsController::getInstance()
               ->getValue(QStringLiteral("enterToSend"), QStringLiteral("chat"), QStringLiteral("true"))
               .toString()
        == QLatin1String("true");
}

void TextInputedWidget::newLineText()
{
    textCursor().insertText(QStringLiteral("\n"));
}

void TextInputedWidget::onReturnPressed()
{
    if (enterSends())
        emit sigSendText();
    else
        newLineText();
}

// Mirror of onReturnPressed: whatever the setting, one of the two keys sends and the other breaks
// the line.
void TextInputedWidget::onCtrlReturnPressed()
{
    if (enterSends())
        newLineText();
    else
        emit sigSendText();
}

void TextInputedWidget::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    switch (event->key()) {
    case Qt::Key_V:
        if (modifiers == Qt::ControlModifier)
            slot_onActionPaste();
        else
            QTextEdit::keyPressEvent(event);
        return;
    case Qt::Key_Return:
        if (modifiers == Qt::NoModifier)
            onReturnPressed();
        else if (modifiers == Qt::ControlModifier)
            onCtrlReturnPressed();
        return;
    case Qt::Key_Enter:
        // The keypad's Enter carries KeypadModifier even when pressed alone, so that value means a
        // plain press here. Every other combination, such as Ctrl with it, takes the Ctrl branch.
        if (modifiers == Qt::KeypadModifier)
            onReturnPressed();
        else
            onCtrlReturnPressed();
        return;
    default: QTextEdit::keyPressEvent(event);
    }
}

void TextInputedWidget::mousePressEvent(QMouseEvent *event)
{
    // Returning here keeps the press from the base class, so the menu acts on the selection as it
    // stands.
    if (event->button() == Qt::RightButton) {
        initRightButtonPopMenu();
        return;
    }
    if (event->button() == Qt::LeftButton)
        emit sigClicked();
    QTextEdit::mousePressEvent(event);
}

void TextInputedWidget::initRightButtonPopMenu()
{
    const QTextCursor cursor = textCursor();
    const bool selected = cursor.selectionStart() < cursor.selectionEnd();
    const bool pastable = m_clipboard->hasText() || m_clipboard->hasImage() || m_clipboard->hasFiles();
    const bool hasText = !toPlainText().isEmpty();
    const QPoint at = QCursor::pos();

    QMenu menu;
    const auto add = [&](const QString &text, void (TextInputedWidget::*slot)(), bool enabled) {
        auto *action = new QAction(text, this);
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, slot);
        // The actions belong to the editor, so destroying the menu at the end of the function does
        // not delete them; without this line four more would stay behind after each right click.
        connect(&menu, &QObject::destroyed, action, &QObject::deleteLater);
        menu.addAction(action);
    };
    add(tr("复制"), &TextInputedWidget::slot_onActionCopy, selected);
    add(tr("剪切"), &TextInputedWidget::slot_onActionCut, selected);
    add(tr("粘贴"), &TextInputedWidget::slot_onActionPaste, pastable);
    menu.addSeparator();
    add(tr("全选"), &TextInputedWidget::slot_onActionSelectAll, hasText);
    menu.exec(at);
}

void TextInputedWidget::slot_onActionCut()
{
    cut();
}

void TextInputedWidget::slot_onActionCopy()
{
    copy();
}

void TextInputedWidget::slot_onActionPaste()
{
    // Files win over a picture and a picture over text, so a clipboard holding both files and an
    // image sends the files.
    if (m_clipboard->hasFiles()) {
        emit sigSendFiles(QUrl::toStringList(m_clipboard->files()));
        return;
    }
    if (m_clipboard->hasImage()) {
        emit sigSendPicture(m_clipboard->imageUrl());
        return;
    }
    paste();
}

void TextInputedWidget::slot_onActionSelectAll()
{
    selectAll();
}

void TextInputedWidget::dropEvent(QDropEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (!data->hasUrls() && !data->text().startsWith(QLatin1String("file:///"))) {
        textCursor().insertText(data->text());
        return;
    }
    emit sigSendFiles(QUrl::toStringList(data->urls()));
}
