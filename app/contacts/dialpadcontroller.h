#pragma once

#include "eksingleton.h"

#include <QObject>
#include <QString>

// What kind of number was typed: 0 an account number of the service, 1 a mobile phone number,
// -1 neither.
class DialpadController : public QObject, public EkSingleton<DialpadController>
{
    Q_OBJECT
    friend class EkSingleton<DialpadController>;

public:
    ~DialpadController() override;

    Q_INVOKABLE int getInputType(QString strInput);

private:
    explicit DialpadController(QObject *parent = nullptr);
};
