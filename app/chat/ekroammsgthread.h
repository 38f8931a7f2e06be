#pragma once

#include "ekroammsgthreadwidget.h"

// The history thread of the QML chat: one server-side history answer stored on a thread of its
// own through the one import rule, the GUI side told by queued signals, as for the widget chat.
class EkRoamMsgThread : public EkRoamMsgThreadWidget
{
    Q_OBJECT

public:
    using EkRoamMsgThreadWidget::EkRoamMsgThreadWidget;
};
