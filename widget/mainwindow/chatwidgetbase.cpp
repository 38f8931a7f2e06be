#include "chatwidgetbase.h"

ChatWidgetBase::ChatWidgetBase(ENUM_CHAT_WIDGET_TYPE type, QString key, QWidget *parent)
    : QWidget(parent)
    , m_key(key)
    , m_type(type)
{
}

ChatWidgetBase::~ChatWidgetBase() = default;
