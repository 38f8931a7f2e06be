/*
 * Keeps the emoticon catalogue in a model and replaces the signs in message text by pictures or
 * bracketed names. The constructor numbers the catalogue rows and loads them; getSign() then goes
 * from id to sign, while parseFace() finds signs in a text and has replacement() produce what
 * stands in their place.
 */
#include "facecontroller.h"

#include "utils.h"

namespace {

// Both strings are read as UTF-8 when the model is filled, so the source must keep that encoding.
struct Entry
{
    const char *name;
    const char *sign;
};

// Row i has the id i + 1; the last two rows are blank and fill the picker's grid.
const Entry Catalogue[] = {
    { "微笑", "^wx^" }, { "撇嘴", "^pz^" }, { "色", "^se^" }, { "发呆", "^fd^" }, { "得意", "^dy^" },
    { "流泪", "^ll^" }, { "美眉", "^bz^" }, { "呆子", "^dz^" }, { "睡觉", "^shui^" }, { "发怒", "^fn^" },
    { "调皮", "^tp^" }, { "呲牙", "^cy^" }, { "惊讶", "^jy^" }, { "难过", "^js^" }, { "耍酷", "^zato^" },
    { "害羞", "^cm^" }, { "抓狂", "^wn^" }, { "吐", "^tu^" }, { "偷笑", "^tx^" }, { "可爱", "^ka^" },
    { "白眼", "^o^" }, { "傲慢", "^jz^" }, { "饥饿", "^konb^" }, { "困", "^kun^" }, { "惊恐", "^jk^" },
    { "流汗", "^han^" }, { "憨笑", "^haha^" }, { "大兵", "^hk^" }, { "奋斗", "^fend^" }, { "咒骂", "^zhm^" },
    { "疑问", "^yi^" }, { "嘘", "^xu^" }, { "晕", "^yun^" }, { "折磨", "^tk^" }, { "哀", "^sui^" },
    { "敲打", "^qiao^" }, { "再见", "^zj^" }, { "大汗", "^dh^" }, { "抠鼻", "^kb^" }, { "鼓掌", "^gz^" },
    { "糗大了", "^qd^" }, { "坏笑", "^hx^" }, { "左哼哼", "^zuo^" }, { "右哼哼", "^you^" }, { "哈欠", "^hq^" },
    { "鄙视", "^bs^" }, { "委屈", "^wq^" }, { "快哭了", "^kk^" }, { "阴险", "^hh^" }, { "亲亲", "^qq^" },
    { "吓", "^xia^" }, { "可怜", "^kel^" }, { "菜刀", "^cd^" }, { "啤酒", "^pj^" }, { "乒乓", "^pp^" },
    { "咖啡", "^kf^" }, { "饭", "^fan^" }, { "猪头", "^zt^" }, { "玫瑰", "^mg^" }, { "凋谢", "^dx^" },
    { "示爱", "^sa^" }, { "爱心", "^xin^" }, { "蛋糕", "^dg^" }, { "炸弹", "^zhd^" }, { "足球", "^zq^" },
    { "瓢虫", "^pch^" }, { "便便", "^bb^" }, { "月亮", "^yl^" }, { "太阳", "^ty^" }, { "礼物", "^lw^" },
    { "拥抱", "^ren^" }, { "强", "^qiang^" }, { "弱", "^ruo^" }, { "握手", "^ws^" }, { "胜利", "^yeah^" },
    { "抱拳", "^pf^" }, { "差劲", "^cj^" }, { "OK", "^hd^" }, { "", "" }, { "", "" },
};

// The same character opens and closes a sign, and no catalogue sign has one inside, so two
// neighbouring carets bound a candidate.
const QChar Caret = QLatin1Char('^');

} // namespace

FaceController::FaceController(QObject *parent)
    : QObject(parent)
{
    // The pictures live in the static program library: make sure they are registered.
    Q_INIT_RESOURCE(ekvofaces);
    QList<Face *> faces;
    // Ids follow the order of the catalogue and also number the pictures: inserting a row in the
    // middle would shift the picture of every later emoticon.
    int id = 1;
    for (const Entry &entry : Catalogue)
        faces << new Face(QString::number(id++), QString::fromUtf8(entry.name), QString::fromUtf8(entry.sign));
    m_model.add(faces);
}

FaceController::~FaceController() = default;

QString FaceController::getSign(QString strId)
{
    // Id "1" gives "^wx^". An unknown id gives an empty string, and so does the id of a blank row.
    const int row = m_model.findRow(FaceModel::FaceIdRole, strId);
    return row < 0 ? QString() : m_model.data(m_model.index(row, 0), FaceModel::FaceSignRole).toString();
}

QString FaceController::replacement(int row, int iType, bool widget) const
{
    const QModelIndex index = m_model.index(row, 0);
    // Any type other than 0 gets plain text, such as [微笑] for the first row, with no picture.
    if (iType != 0)
        return QStringLiteral("[%1]").arg(m_model.data(index, FaceModel::FaceNameRole).toString());
    const QString id = m_model.data(index, FaceModel::FaceIdRole).toString();
    // The QML views show styled text, which reads an attribute only with no blank around its "=":
    // an absolute resource address there, so every delegate folder finds the picture.
    return widget ? QStringLiteral("<img src = \":/qml/ekvo/components/images/face/face_%1.png\">").arg(id)
                  : QStringLiteral("<img src=\"qrc:/qml/ekvo/components/images/face/face_%1.png\" width=\"25\" height=\"25\">").arg(id);
}

// Scans from left to right, moving finished text from rest to result. Each round that does not end
// the loop removes at least one character from rest, so the loop ends for any input. Text outside
// the signs goes through unchanged.
QString FaceController::parseFace(QString strMsg, int iType)
{
    QString result;
    QString rest = strMsg;
    // The interface is read once per text, not per emoticon.
    const bool widget = iType == 0 && rest.contains(Caret) && Utils::getInstance()->widgetInterface();
    while (!rest.isEmpty()) {
        const int open = rest.indexOf(Caret);
        const int close = open < 0 ? -1 : rest.indexOf(Caret, open + 1);
        // Without a second caret no sign can follow, so the remainder is copied whole, a single
        // caret included.
        if (close < 0) {
            result += rest;
            break;
        }
        result += rest.left(open);
        // The length includes both carets, as the catalogue's signs do.
        const QString candidate = rest.mid(open, close - open + 1);
        const int row = m_model.findRow(FaceModel::FaceSignRole, candidate);
        if (row >= 0) {
            result += replacement(row, iType, widget);
            rest = rest.mid(close + 1);
        } else {
            result += rest.mid(open, close - open);
            // The closing caret stays in rest because it may open the next sign. In "a^b^wx^" the
            // candidate "^b^" is unknown, so "^b" is copied and the scan resumes at "^wx^", which
            // matches. Dropping the caret here would lose that emoticon.
            rest = rest.mid(close);
        }
    }
    return result;
}
