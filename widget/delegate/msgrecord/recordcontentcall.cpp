/*
 * Shows a call as one line of rich text: an icon chosen by the call's kind, then the record's
 * text. The constructor builds the whole widget once, and later status updates and the menu hook
 * change nothing.
 */
#include "recordcontentcall.h"

#include "eklog.h"

#include <QHBoxLayout>
#include <QLabel>

RecordContentCall::RecordContentCall(const RECORDCONTENTDATA &data, QWidget *parent, int kind)
    : RecordContentBase(data, parent)
    , m_kind(kind)
{
    if (!initialUI())
        EkLog_Error(QStringLiteral("eksdk"), QStringLiteral("RecordContentCall: initail UI failed!"));
}

QString RecordContentCall::iconOf(int kind)
{
    switch (kind) {
    case 1: return QStringLiteral(":/qml/ekvo/delegate/images/callmissing.png");
    case 2: return QStringLiteral(":/qml/ekvo/delegate/images/callin.png");
    default: return QStringLiteral(":/qml/ekvo/delegate/images/callout.png");
    }
}

void RecordContentCall::initText()
{
    m_textLabel = new QLabel(this);
    m_textLabel->setObjectName(QStringLiteral("callText"));
    m_textLabel->setAutoFillBackground(true);
    m_textLabel->setTextFormat(Qt::RichText);
    // The label parses rich text, so the content is escaped and a text such as a<b appears as
    // typed. Both values go into a single arg call, so a %1 inside the content is not taken for a
    // placeholder.
    m_textLabel->setText(
        QStringLiteral("<img src=\"%1\"> %2").arg(iconOf(m_kind), m_data.content.toString().toHtmlEscaped()));
}

bool RecordContentCall::initialUI()
{
    initText();
    if (!m_textLabel)
        return false;
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_textLabel);
    layout->setContentsMargins(5, 0, 0, 0);
    setFixedHeight(30);
    return true;
}

void RecordContentCall::updateStatus(RCORD_STATUS, const RECORDCONTENTDATA &)
{
}

void RecordContentCall::addActionsToMenu()
{
}
