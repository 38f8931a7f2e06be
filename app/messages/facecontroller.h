#pragma once

#include "eksingleton.h"
#include "facemodel.h"

#include <QObject>

// The built-in emoticon catalogue: signs such as "^wx^" in message text become pictures for chat
// bubbles or bracketed names for one-line previews.
class FaceController : public QObject, public EkSingleton<FaceController>
{
    Q_OBJECT
    friend class EkSingleton<FaceController>;

public:
    ~FaceController() override;

    // The sign of the emoticon with that id; empty when there is none.
    Q_INVOKABLE QString getSign(QString strId);
    // Every sign replaced: iType 0 by a picture tag, any other value by "[name]".
    Q_INVOKABLE QString parseFace(QString strMsg, int iType = 0);
    FaceModel *model() { return &m_model; }

private:
    explicit FaceController(QObject *parent = nullptr);

    // widget: the widget interface is active (its pictures are resources, the QML ones relative).
    QString replacement(int row, int iType, bool widget) const;

    FaceModel m_model;
};
