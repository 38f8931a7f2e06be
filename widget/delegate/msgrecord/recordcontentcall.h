#pragma once

#include "recordcontentbase.h"

// The bubble of a call record (message type 11): the icon of the call's kind and its text.
class RecordContentCall : public RecordContentBase
{
    Q_OBJECT

public:
    // kind: the record's msgstate (0 outgoing, 1 missed, 2 answered).
    RecordContentCall(const RECORDCONTENTDATA &data, QWidget *parent = nullptr, int kind = 0);

    bool initialUI() override;
    void updateStatus(RCORD_STATUS status, const RECORDCONTENTDATA &data) override;
    void initText();
    QLabel *textLabel() const { return m_textLabel; }
    static QString iconOf(int kind);

protected:
    void addActionsToMenu() override;

private:
    int m_kind;
    QLabel *m_textLabel = nullptr;
};
