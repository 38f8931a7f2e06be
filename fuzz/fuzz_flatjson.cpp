// The flat JSON reader against QJsonDocument: whatever the fast reader takes (an object of plain
// members, a directory page with its list) must be what QJsonDocument reads from the same text,
// member for member; what it refuses goes to QJsonDocument anyway.
#include "flatjson.h"
#include "fuzzsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace EKSDK_NAMESPACE;

namespace {

const QString kListKey = QStringLiteral("user");

bool sameObject(const FlatJsonObject &fast, const QJsonObject &document)
{
    const QStringList keys = fast.keys();
    if (keys.size() != document.size())
        return false;
    for (const QString &key : keys) {
        if (!document.contains(key) || fast.value(key) != document.value(key) || fast.string(key) != document.value(key).toString())
            return false;
    }
    return true;
}

bool samePage(const FlatJsonPage &page, QJsonObject document)
{
    const QJsonValue list = document.value(kListKey);
    // A page holds a list under its key, or nothing.
    if (!list.isArray() && !list.isUndefined())
        return false;
    document.remove(kListKey);
    if (!sameObject(page.reply(), document))
        return false;
    const QJsonArray elements = list.toArray();
    if (elements.size() != page.entries().size())
        return false;
    for (int i = 0; i < elements.size(); ++i) {
        if (!elements.at(i).isObject() || !sameObject(page.entries().at(i), elements.at(i).toObject()))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    EkFuzz::setUp();
    const QByteArray text = EkFuzz::bytes(data, size);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    const bool isObject = error.error == QJsonParseError::NoError && document.isObject();
    FlatJsonObject object;
    if (object.read(text) && !(isObject && sameObject(object, document.object())))
        EkFuzz::fail("an object read from the text differs from QJsonDocument's");
    FlatJsonPage page;
    if (page.read(text, kListKey) && !(isObject && samePage(page, document.object())))
        EkFuzz::fail("a page read from the text differs from QJsonDocument's");
    return 0;
}
