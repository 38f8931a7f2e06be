/*
 * Checks pinyin, keypad and character search over contact texts, from the readings of one
 * character up to the incremental cs_searcher. Texts become info items, these are chained into
 * items, and items go into an ordered list. A search gives each text a weight in which an earlier
 * word has a higher bit, so comparing weights as numbers ranks the matches. The yardstick is
 * weighedOneByOne, which weighs each text separately and sorts; search() and cs_searcher must give
 * the same ids and weights whatever shortcuts they take. A table of recorded results guards the
 * yardstick itself.
 */
#include "cs_searcher.h"
#include "ektest.h"
#include "pinyincode.h"
#include "pinyintables.h"

#include <QtTest>

#include <algorithm>
#include <atomic>
#include <memory>

namespace {

// Gives the zero-terminated form the C functions take: one slot more than the text, filled with 0
// beforehand, so an empty text is a single 0. In units(x).constData() the buffer lives to the end
// of that full expression and no longer, so the pointer may serve that call but not be kept.
QVector<cs_char> units(const QString &text)
{
    QVector<cs_char> buffer(text.size() + 1, 0);
    for (int i = 0; i < text.size(); ++i)
        buffer[i] = text.at(i).unicode();
    return buffer;
}

// Frees its text at the end of the scope, also when a failed QCOMPARE leaves the test early. The
// text must therefore not be handed to an item that frees it again, nor the struct be copied;
// spellingsAndTrees gives its contact a cii_copy.
struct InfoItem
{
    explicit InfoItem(const QString &text)
        : cii(cii_create(units(text).constData()))
    {
    }
    ~InfoItem() { cii_free(cii); }
    cs_info_item *cii;
};

// The spellings of a character's readings, in order.
QStringList readingsOf(QChar character)
{
    WordCode word;
    Word2Code(character.unicode(), &word);
    QStringList spellings;
    for (int i = 0; i < word.count; ++i)
        spellings << QString::fromLatin1(get_pinyin(word.readings[i]));
    return spellings;
}

// The numbers j of the bits 2^(62 - j) set in a weight.
QList<int> wordsOf(int64_t weight)
{
    QList<int> words;
    // Bit 62 is the first word and bit 0 the 63rd; bit 63, the sign, is left out. A weight of 2^62
    // + 2^60 gives 0 and 2, and it is heavier than 2^61 + 2^60, which gives 1 and 2: a match at an
    // earlier word outranks one that begins later.
    for (int j = 0; j <= 62; ++j) {
        if (weight & (int64_t(1) << (62 - j)))
            words << j;
    }
    return words;
}

// Lets a list be released when a failed check returns early. The tests call ci_free themselves
// only for items that were never put into a list.
struct ListDeleter
{
    void operator()(cs_list *list) const { cl_free(list); }
};
using List = std::unique_ptr<cs_list, ListDeleter>;

// The id is the place in names, while the list puts the items in its own order, so the ids read
// back show how the list has sorted them.
List indexOf(const QStringList &names)
{
    List list(cl_create());
    for (int i = 0; i < names.size(); ++i) {
        cs_item *item = ci_create();
        item->id = i;
        ci_add(item, cii_create(units(names.at(i)).constData()));
        cl_add(list.get(), item, false);
    }
    return list;
}

QList<int> idsOf(const cs_list *list)
{
    QList<int> ids;
    for (const cs_item *item = list->head; item; item = item->next)
        ids << item->id;
    return ids;
}

// Contacts of name, phone, department and post, with readings of several kinds: characters with
// more than one reading, Latin and full-width letters, a text past the 63 weighed words.
List contactIndex(int count)
{
    // There are 39 surnames against cycles of 7 departments and 7 posts. 39 and 7 share no factor,
    // so a surname meets changing departments. Contact 2 is 张伟, and the next 张 is contact 41, 39
    // places on.
    const QString surnames = QStringLiteral("王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘单解");
    const QString given = QStringLiteral("伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超兰霞平刚桂华建国志红文斌玉行长重乐");
    const QStringList departments { "研发部", "市场部", "客户端组", "总经办", "项目一组", "Ａ组", "行政部" };
    // In the last post zsm begins at word 70, beyond the 63 words that have a bit, so neither zsm
    // nor xzsm may find it. The empty post puts texts without words into the list.
    const QStringList posts { "工程师", "经理", "销售代表", "测试工程师", "", "Tom王的助理", QString(70, 'x') + "zsm" };
    List list(cl_create());
    QVector<cs_item *> items;
    for (int i = 0; i < count; ++i) {
        QString name = surnames.at(i % surnames.size());
        name += given.at((i / surnames.size()) % given.size());
        if (i % 3 == 0)
            name += given.at((i * 7) % given.size());
        if (i % 41 == 0)
            name = QStringLiteral("Tom") + name;
        // Padded to eight digits after 138, so each phone has eleven: contact 2 gives 2 * 7919 =
        // 15838 and the phone 13800015838.
        const QString phone = QStringLiteral("138%1").arg(i * 7919 % 100000000, 8, 10, QLatin1Char('0'));
        cs_item *item = ci_create();
        item->id = i;
        for (const QString &text : { name, phone, departments.at(i % departments.size()), posts.at(i % posts.size()) })
            ci_add(item, cii_create(units(text).constData()));
        items << item;
    }
    cl_add_all(list.get(), items.data(), items.size());
    return list;
}

// A directory shaped as the stand-in seeds a large organisation: names of two or three characters,
// phones of one prefix, numbered departments, a few posts shared by many.
List directoryIndex(int count)
{
    const QString surnames = QStringLiteral("王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗");
    const QString given = QStringLiteral("伟芳娜敏静丽强磊军洋勇艳杰娟涛明");
    const QString secondGiven = QStringLiteral(" 华平红霞建文斌宇欣鹏晨");
    const QStringList posts { "工程师", "高级工程师", "产品经理", "设计师", "销售代表", "市场专员", "测试工程师", "运维工程师" };
    List list(cl_create());
    QVector<cs_item *> items;
    for (int i = 0; i < count; ++i) {
        // The index runs like the digits of a number: 20 surnames, then 16 given characters, then
        // the second given character after 320 contacts. Its first choice is a blank that
        // trimmed() removes, so contact 0 is 王伟 and contact 320 is 王伟华. Names repeat after 3840.
        const QString name = QString(surnames.at(i % surnames.size())) + given.at((i / surnames.size()) % given.size())
            + QString(secondGiven.at((i / (surnames.size() * given.size())) % secondGiven.size())).trimmed();
        // Contact 0 has 13800020001. Five digits are enough up to 99999, and a count of 10000
        // stays below that: its last phone ends in 30000.
        const QString phone = QStringLiteral("138000%1").arg(20001 + i, 5, 10, QLatin1Char('0'));
        // Fifty contacts share a department: 0 to 49 are in 项目1组, 550 to 599 in 项目12组.
        const QString department = QStringLiteral("项目%1组").arg(i / 50 + 1);
        cs_item *item = ci_create();
        item->id = i;
        for (const QString &text : { name, phone, department, posts.at(i % posts.size()) })
            ci_add(item, cii_create(units(text).constData()));
        items << item;
    }
    cl_add_all(list.get(), items.data(), items.size());
    return list;
}

struct Ranked
{
    int id;
    int64_t weight;
    bool operator==(const Ranked &other) const { return id == other.id && weight == other.weight; }
};

QList<Ranked> rankingOf(const cs_list *list)
{
    QList<Ranked> ranking;
    // best is null for an item that matched nothing; such an item is ranked with weight 0 instead
    // of being read through the null pointer.
    for (const cs_item *item = list->head; item; item = item->next)
        ranking << Ranked { item->id, item->best ? item->best->weight : 0 };
    return ranking;
}

QList<Ranked> rankingOf(const std::vector<cs_match> &matches)
{
    QList<Ranked> ranking;
    for (const cs_match &match : matches)
        ranking << Ranked { match.item->id, match.weight };
    return ranking;
}

// Every text of every item weighed, the heaviest per item, by falling weight and then list order.
QList<Ranked> weighedOneByOne(const cs_list *list, const QString &text, int mode)
{
    const QVector<cs_char> characters = units(text);
    const QByteArray bytes = text.toUtf8();
    QList<Ranked> ranking;
    for (const cs_item *item = list->head; item; item = item->next) {
        int64_t best = 0;
        // The best of an item is the largest weight of its texts, not their sum: further matching
        // texts do not lift a contact. A best of 0 means no match, and the item is left out.
        for (cs_info_item *cii = item->head; cii; cii = cii->next)
            best = std::max(best, mode == CS_MODE_CHARACTER ? cii_get_weight_unicode(cii, characters.constData())
                                                            : cii_get_weight2(cii, bytes.constData(), mode));
        if (best > 0)
            ranking << Ranked { item->id, best };
    }
    // Has to be a stable sort: items of equal weight keep the order they have in the list, which
    // is the second half of the ranking rule.
    std::stable_sort(ranking.begin(), ranking.end(), [](const Ranked &a, const Ranked &b) { return a.weight > b.weight; });
    return ranking;
}

// Whether each match carries the weight of each of its texts.
bool carryTheirTextsWeights(const std::vector<cs_match> &matches, const QString &text, int mode)
{
    const QVector<cs_char> characters = units(text);
    const QByteArray bytes = text.toUtf8();
    for (const cs_match &match : matches) {
        int n = 0;
        // weights is read by the place of the text in the item's chain, so n has to advance with
        // cii, also over texts that do not match and weigh 0.
        for (cs_info_item *cii = match.item->head; cii; cii = cii->next, ++n) {
            const int64_t weight = mode == CS_MODE_CHARACTER ? cii_get_weight_unicode(cii, characters.constData())
                                                             : cii_get_weight2(cii, bytes.constData(), mode);
            if (match.weights[n] != weight)
                return false;
        }
    }
    return true;
}

QList<int> idsOf(const QList<Ranked> &ranking)
{
    QList<int> ids;
    for (const Ranked &ranked : ranking)
        ids << ranked.id;
    return ids;
}

} // namespace

// The reading tables generated from the Unihan data, the weighings of pinyin and character search
// and the ordered index.
class TestCsTree : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { convert_init(); }

    void tablesHaveTheirShape()
    {
        QCOMPARE(PyCodeIndexCount, 20992);
        QVERIFY(multi_pinyin_count > 500);
        // The strict comparison of neighbours proves two things in one pass: that the characters
        // rise and that none comes twice. It starts at 1 because each row is compared with the one
        // before.
        for (int i = 1; i < multi_pinyin_count; ++i)
            QVERIFY2(multi_pinyin[i - 1][0] < multi_pinyin[i][0], "sorted, without duplicates");
        int withReading = 0;
        for (int i = 0; i < PyCodeIndexCount; ++i)
            withReading += PyCodeIndex[i] > 0 ? 1 : 0;
        QVERIFY2(withReading > 20000, qPrintable(QString::number(withReading)));
        QCOMPARE(QString::fromLatin1(PinYinCode[393]), QString());
        QCOMPARE(QString::fromLatin1(PinYinCode[403]), QString("lv"));
    }

    // The Part's example characters. Where Unihan's first (kMandarin) reading differs from the
    // Part's rows (长 zhǎng, 行 xíng, 乐 lè, 重 zhòng come first here) the first reading follows
    // the data; every reading the Part lists is still there.
    void exampleCharacters_data()
    {
        QTest::addColumn<QString>("character");
        QTest::addColumn<QStringList>("readings");
        QTest::newRow("一") << "一" << QStringList { "yi" };
        QTest::newRow("中") << "中" << QStringList { "zhong" };
        QTest::newRow("汉") << "汉" << QStringList { "han" };
        QTest::newRow("字") << "字" << QStringList { "zi" };
        QTest::newRow("丁") << "丁" << QStringList { "ding", "zheng" };
        QTest::newRow("行") << "行" << QStringList { "xing", "hang", "heng" };
        QTest::newRow("长") << "长" << QStringList { "zhang", "chang" };
        QTest::newRow("乐") << "乐" << QStringList { "le", "yue" };
        QTest::newRow("重") << "重" << QStringList { "zhong", "chong", "tong" };
        // First reading a: a stored syllable 0 ends the list, as in the Part.
        QTest::newRow("阿") << "阿" << QStringList();
        // gěi is not in the inventory: no reading.
        QTest::newRow("给") << "给" << QStringList();
        QTest::newRow("full-width A") << "Ａ" << QStringList();
        QTest::newRow("Latin") << "T" << QStringList();
    }

    void exampleCharacters()
    {
        QFETCH(QString, character);
        QFETCH(QStringList, readings);
        QCOMPARE(readingsOf(character.at(0)), readings);
    }

    // A full-width capital takes two steps at once, to the plain letter and to lower case: U+FF21
    // becomes a. The full-width digit tried here is not folded, so U+FF10 keeps its code.
    void foldsFullWidthLetters()
    {
        WordCode word;
        Word2Code(0xFF21, &word);
        QCOMPARE(int(word.code), int('a'));
        Word2Code(0xFF10, &word);
        QCOMPARE(int(word.code), 0xFF10);
    }

    // words lists the numbers of the words whose bits are set. A word can be met by its initial,
    // by a whole reading or, where the search text ends, by the start of a reading. So zsm takes
    // three words of 张三明 and sets bits 62, 61 and 60.
    void pinyinWeighing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QList<int>>("words");
        QTest::newRow("initials") << "张三明" << "zsm" << QList<int> { 0, 1, 2 };
        QTest::newRow("full spellings") << "张三明" << "zhangsan" << QList<int> { 0, 1 };
        QTest::newRow("restart at the second word") << "张三明" << "sanming" << QList<int> { 1, 2 };
        QTest::newRow("ends inside a syllable") << "张三明" << "zh" << QList<int> { 0 };
        // zh is the start of zhang, but the text goes on with s. A reading may be left unfinished
        // only at the end of the search text, and taking z as an initial would need the next word
        // to begin with h.
        QTest::newRow("initial then no match") << "张三明" << "zhs" << QList<int>();
        QTest::newRow("行 hang") << "行" << "hang" << QList<int> { 0 };
        QTest::newRow("行 heng") << "行" << "heng" << QList<int> { 0 };
        QTest::newRow("行 xing") << "行" << "xing" << QList<int> { 0 };
        QTest::newRow("行 x") << "行" << "x" << QList<int> { 0 };
        QTest::newRow("长 c") << "长" << "c" << QList<int> { 0 };
        QTest::newRow("长 z") << "长" << "z" << QList<int> { 0 };
        QTest::newRow("letters lowered in the text") << "Tom王" << "tom" << QList<int> { 0, 1, 2 };
        // The text's letters are lowered and the search text's are not, so a caller has to lower
        // what was typed before it searches.
        QTest::newRow("search text not lowered") << "Tom王" << "Tom" << QList<int>();
        QTest::newRow("full-width letter") << "Ａ组" << "a" << QList<int> { 0 };
        // 阿 is U+963F and its list of readings is empty, so it is matched by its low byte 0x3F,
        // the question mark.
        QTest::newRow("no reading: low byte") << "阿" << "?" << QList<int> { 0 };
        QTest::newRow("empty search") << "张三" << "" << QList<int>();
        QTest::newRow("phone fragment") << "13800010001" << "138" << QList<int> { 0, 1, 2 };
        // 0001 also stands at words 7 to 10; the first place wins, which is the heavier one.
        QTest::newRow("phone fragment inside") << "13800010001" << "0001" << QList<int> { 3, 4, 5, 6 };
    }

    void pinyinWeighing()
    {
        QFETCH(QString, text);
        QFETCH(QString, search);
        QFETCH(QList<int>, words);
        InfoItem item(text);
        const QByteArray bytes = search.toUtf8();
        QCOMPARE(wordsOf(cii_get_weight2(item.cii, bytes.constData(), CS_MODE_PINYIN)), words);
        // The weight is returned and also left in the text. Weighing thus changes the item, and
        // one text must not be weighed on two threads at once.
        QCOMPARE(wordsOf(item.cii->weight), words);
    }

    void characterWeighing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QList<int>>("words");
        // The characters may have others between them, unlike the letters of a pinyin search: 张
        // and 明 set bits 62 and 60, and the 三 they pass over sets none.
        QTest::newRow("in order, not side by side") << "张三明" << "张明" << QList<int> { 0, 2 };
        QTest::newRow("out of order") << "张三明" << "明张" << QList<int>();
        QTest::newRow("case matters") << "Tom王" << "tom王" << QList<int>();
        QTest::newRow("exact") << "Tom王" << "T王" << QList<int> { 0, 3 };
        QTest::newRow("empty") << "张三" << "" << QList<int>();
    }

    void characterWeighing()
    {
        QFETCH(QString, text);
        QFETCH(QString, search);
        QFETCH(QList<int>, words);
        InfoItem item(text);
        QCOMPARE(wordsOf(cii_get_weight_unicode(item.cii, units(search).constData())), words);
    }

    void longTexts()
    {
        // 2047 units are kept, longer texts are cut to them; words after the 63rd carry no bit.
        InfoItem kept(QString(2047, QChar('a')));
        QCOMPARE(kept.cii->words_count, 2047);
        InfoItem cut(QString(5000, QChar('b')));
        QCOMPARE(cut.cii->words_count, CS_MAX_WORDS);
        // Filled with 0xFFFF so that the closing 0 has to be written by cii_get_string; a zeroed
        // buffer would hide its absence. The extra slot is for that 0.
        QVector<cs_char> buffer(cut.cii->words_count + 1, 0xFFFF);
        QCOMPARE(cii_get_string(cut.cii, buffer.data()), CS_MAX_WORDS);
        QCOMPARE(int(buffer.last()), 0);

        // zsm stands at words 70 to 72 and gets no bit, so the weight is 0 and the match is lost.
        // In the next text z is word 62, the last with a bit, and weighs 1.
        InfoItem late(QString(70, QChar('x')) + "zsm");
        QCOMPARE(cii_get_weight2(late.cii, "zsm", CS_MODE_PINYIN), int64_t(0));
        InfoItem edge(QString(62, QChar('x')) + "z");
        QCOMPARE(wordsOf(cii_get_weight2(edge.cii, "z", CS_MODE_PINYIN)), QList<int> { 62 });
    }

    // The ranking of the full scan before the masks and the narrowing, recorded for a fixed set of
    // contacts: the number of matches and the first eight ids.
    void rankingStaysAsItWas_data()
    {
        // These numbers hang on contactIndex and on the reading tables: a changed name, post or
        // reading moves them. Mode 1 is the keypad, where a digit matches the letters on its key
        // as well as itself.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("matches");
        QTest::addColumn<QList<int>>("first");
        QTest::newRow("letters z") << "z" << CS_MODE_PINYIN << 312 << QList<int> { 164, 185, 70, 265, 382, 304, 226, 109 };
        QTest::newRow("letters zh") << "zh" << CS_MODE_PINYIN << 174 << QList<int> { 73, 268, 385, 307, 229, 112, 346, 34 };
        QTest::newRow("letters zha") << "zha" << CS_MODE_PINYIN << 32 << QList<int> { 236, 392, 353, 275, 197, 80, 314, 2 };
        QTest::newRow("letters zhang") << "zhang" << CS_MODE_PINYIN << 21 << QList<int> { 236, 392, 353, 275, 197, 80, 314, 2 };
        // The matches have equal weight, words 0 and 1, so list order decides: contacts 2, 7, 20,
        // 9 and 13 are 张, 赵, 郑, 周 and 朱, in the order of their spellings zhang, zhao, zheng, zhou,
        // zhu.
        QTest::newRow("letters zw") << "zw" << CS_MODE_PINYIN << 7 << QList<int> { 31, 34, 2, 7, 20, 9, 13 };
        QTest::newRow("letters zwe") << "zwe" << CS_MODE_PINYIN << 7 << QList<int> { 31, 34, 2, 7, 20, 9, 13 };
        QTest::newRow("letters x") << "x" << CS_MODE_PINYIN << 271 << QList<int> { 328, 287, 123, 0, 205, 41, 263, 380 };
        QTest::newRow("letters xi") << "xi" << CS_MODE_PINYIN << 262 << QList<int> { 328, 287, 123, 0, 205, 41, 263, 380 };
        QTest::newRow("letters xing") << "xing" << CS_MODE_PINYIN << 115 << QList<int> { 328, 287, 0, 41, 224, 146, 70, 265 };
        QTest::newRow("letters h") << "h" << CS_MODE_PINYIN << 150 << QList<int> { 328, 41, 146, 265, 160, 76, 349, 223 };
        QTest::newRow("letters hang") << "hang" << CS_MODE_PINYIN << 57 << QList<int> { 328, 41, 146, 265, 160, 76, 349, 223 };
        QTest::newRow("letters c") << "c" << CS_MODE_PINYIN << 257 << QList<int> { 164, 68, 263, 380, 302, 224, 107, 341 };
        QTest::newRow("letters ch") << "ch" << CS_MODE_PINYIN << 198 << QList<int> { 43, 238, 394, 355, 277, 199, 316, 4 };
        QTest::newRow("letters l") << "l" << CS_MODE_PINYIN << 203 << QList<int> { 40, 235, 391, 352, 274, 196, 79, 313 };
        QTest::newRow("letters lina") << "lina" << CS_MODE_PINYIN << 1 << QList<int> { 79 };
        // Ten names begin with Tom (the multiples of 41) and 57 posts are Tom王的助理. Contacts 82 and
        // 369 have both, hence 10 + 57 - 2 = 65.
        QTest::newRow("letters tom") << "tom" << CS_MODE_PINYIN << 65 << QList<int> { 82, 328, 287, 123, 369, 246, 0, 164 };
        QTest::newRow("letters a") << "a" << CS_MODE_PINYIN << 57 << QList<int> { 82, 369, 68, 341, 187, 355, 271, 145 };
        QTest::newRow("letters 13") << "13" << CS_MODE_PINYIN << 400 << QList<int> { 82, 328, 287, 123, 369, 246, 0, 164 };
        QTest::newRow("letters 138") << "138" << CS_MODE_PINYIN << 400 << QList<int> { 82, 328, 287, 123, 369, 246, 0, 164 };
        QTest::newRow("letters 1380") << "1380" << CS_MODE_PINYIN << 400 << QList<int> { 82, 328, 287, 123, 369, 246, 0, 164 };
        // Contact 2 has the phone 13800015838, where 0001 begins at word 3.
        QTest::newRow("letters 0001") << "0001" << CS_MODE_PINYIN << 1 << QList<int> { 2 };
        QTest::newRow("letters sanming") << "sanming" << CS_MODE_PINYIN << 0 << QList<int>();
        QTest::newRow("letters yf") << "yf" << CS_MODE_PINYIN << 61 << QList<int> { 287, 0, 224, 70, 343, 238, 154, 301 };
        QTest::newRow("letters yfb") << "yfb" << CS_MODE_PINYIN << 59 << QList<int> { 287, 0, 224, 70, 343, 238, 154, 301 };
        QTest::newRow("letters gcs") << "gcs" << CS_MODE_PINYIN << 115 << QList<int> { 287, 0, 224, 70, 343, 238, 154, 301 };
        QTest::newRow("letters zsm") << "zsm" << CS_MODE_PINYIN << 0 << QList<int>();
        QTest::newRow("letters xzsm") << "xzsm" << CS_MODE_PINYIN << 0 << QList<int>();
        QTest::newRow("letters Tom") << "Tom" << CS_MODE_PINYIN << 0 << QList<int>();
        QTest::newRow("keypad 9") << "9" << 1 << 390 << QList<int> { 328, 287, 123, 0, 164, 205, 41, 263 };
        QTest::newRow("keypad 94") << "94" << 1 << 304 << QList<int> { 328, 287, 123, 0, 205, 41, 263, 380 };
        QTest::newRow("keypad 942") << "942" << 1 << 140 << QList<int> { 123, 205, 263, 380, 107, 382, 226, 109 };
        // 726 spells pan: contact 36 is 潘, and the other seven ids listed are 36 plus multiples of
        // 39, the number of surnames.
        QTest::newRow("keypad 726") << "726" << 1 << 22 << QList<int> { 75, 270, 387, 309, 231, 114, 348, 36 };
        QTest::newRow("keypad 138") << "138" << 1 << 400 << QList<int> { 82, 328, 287, 123, 369, 246, 0, 164 };
        QTest::newRow("keypad 4") << "4" << 1 << 323 << QList<int> { 328, 287, 0, 41, 224, 146, 70, 265 };
        QTest::newRow("keypad 9426") << "9426" << 1 << 140 << QList<int> { 123, 205, 263, 380, 107, 382, 226, 109 };
        QTest::newRow("characters 张") << "张" << CS_MODE_CHARACTER << 11 << QList<int> { 236, 392, 353, 275, 197, 80, 314, 2 };
        QTest::newRow("characters 张伟") << "张伟" << CS_MODE_CHARACTER << 1 << QList<int> { 2 };
        QTest::newRow("characters 行") << "行" << CS_MODE_CHARACTER << 57 << QList<int> { 328, 41, 146, 265, 160, 76, 349, 223 };
        // 研发部 is the department of each seventh contact from 0 on: 0, 7 and so on to 399, which
        // makes 58.
        QTest::newRow("characters 研发") << "研发" << CS_MODE_CHARACTER << 58 << QList<int> { 287, 0, 224, 70, 343, 238, 154, 301 };
        QTest::newRow("characters 部") << "部" << CS_MODE_CHARACTER << 172 << QList<int> { 328, 287, 246, 0, 41, 302, 224, 29 };
        QTest::newRow("characters T王") << "T王" << CS_MODE_CHARACTER << 58 << QList<int> { 82, 369, 0, 68, 341, 187, 355, 271 };
        QTest::newRow("characters 一") << "一" << CS_MODE_CHARACTER << 57 << QList<int> { 123, 263, 382, 109, 277, 4, 193, 67 };
        QTest::newRow("characters 工师") << "工师" << CS_MODE_CHARACTER << 115 << QList<int> { 287, 0, 224, 70, 343, 238, 154, 301 };
    }

    void rankingStaysAsItWas()
    {
        QFETCH(QString, text);
        QFETCH(int, mode);
        QFETCH(int, matches);
        QFETCH(QList<int>, first);
        List index = contactIndex(400);
        const QVector<cs_char> characters = units(text);
        const QByteArray bytes = text.toUtf8();
        const void *key = mode == CS_MODE_CHARACTER ? static_cast<const void *>(characters.constData()) : bytes.constData();
        const QList<Ranked> expected = weighedOneByOne(index.get(), text, mode);
        // The yardstick is itself held to the recorded numbers first; after that it judges
        // search() and the searcher over the full ranking, not just the first eight.
        QCOMPARE(expected.size(), matches);
        QCOMPARE(idsOf(expected).mid(0, 8), first);

        List found(search(index.get(), key, mode));
        QCOMPARE(rankingOf(found.get()), expected);

        // Typed one character at a time: the first key looked up, each step narrowed from the
        // one before.
        cs_searcher searcher(index.get());
        for (int length = 1; length <= text.size(); ++length) {
            const QString typed = text.left(length);
            const QVector<cs_char> typedCharacters = units(typed);
            const QByteArray typedBytes = typed.toUtf8();
            const void *typedKey = mode == CS_MODE_CHARACTER ? static_cast<const void *>(typedCharacters.constData())
                                                             : typedBytes.constData();
            const std::vector<cs_match> &typedMatches = searcher.find(typedKey, mode);
            QCOMPARE(rankingOf(typedMatches), weighedOneByOne(index.get(), typed, mode));
            QVERIFY(carryTheirTextsWeights(typedMatches, typed, mode));
        }
        // The same text again, and after a text it does not extend.
        QCOMPARE(rankingOf(searcher.find(key, mode)), expected);
        searcher.find(mode == CS_MODE_CHARACTER ? static_cast<const void *>(units("王").constData()) : "w", mode);
        QCOMPARE(rankingOf(searcher.find(key, mode)), expected);
        QVERIFY(carryTheirTextsWeights(searcher.find(key, mode), text, mode));

        // As the first text of a searcher (pasted: a longer text is weighed against the matches
        // of its first key).
        cs_searcher pasted(index.get());
        QCOMPARE(rankingOf(pasted.find(key, mode)), expected);
        QVERIFY(carryTheirTextsWeights(pasted.find(key, mode), text, mode));
    }

    // A directory of a large organisation: each text typed one key at a time after an emptied box,
    // as the search box types it, ranks as every text weighed one by one, each match with the
    // weights of its texts.
    void largeDirectoryRanksAsWeighedOneByOne()
    {
        List index = directoryIndex(10000);
        cs_searcher searcher(index.get(), true);
        // xm12z mixes initials and digits: it spells 项目12组, the department of contacts 550 to 599.
        // 138000 begins each phone, so typing it narrows nothing away.
        for (const QString &text : { "hw", "z", "83", "zh", "138000", "lina", "xm12z", "gcs", "20", "wfh" }) {
            searcher.find("", CS_MODE_PINYIN);
            for (int length = 1; length <= text.size(); ++length) {
                const QString typed = text.left(length);
                const std::vector<cs_match> &matches = searcher.find(typed.toUtf8().constData(), CS_MODE_PINYIN);
                QCOMPARE(rankingOf(matches), weighedOneByOne(index.get(), typed, CS_MODE_PINYIN));
                QVERIFY(carryTheirTextsWeights(matches, typed, CS_MODE_PINYIN));
            }
        }
    }

    // Every letter and digit typed first is looked up in the searcher's table of first keys.
    void firstKeys_data()
    {
        // The 36 keys are 26 letters and 10 digits. In keypad mode a typed letter matches nothing,
        // which leaves the digits; in pinyin mode the digits are found in the phones and 21 of the
        // letters match.
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("keysMatching");
        QTest::newRow("pinyin") << CS_MODE_PINYIN << 31;
        QTest::newRow("keypad") << 1 << 10;
    }

    void firstKeys()
    {
        QFETCH(int, mode);
        QFETCH(int, keysMatching);
        List index = contactIndex(400);
        cs_searcher searcher(index.get());
        int matching = 0;
        for (const char key : QByteArray("abcdefghijklmnopqrstuvwxyz0123456789")) {
            const QString text = QString(QChar(key));
            const char typed[] = { key, '\0' };
            const std::vector<cs_match> &matches = searcher.find(typed, mode);
            QCOMPARE(rankingOf(matches), weighedOneByOne(index.get(), text, mode));
            QVERIFY(carryTheirTextsWeights(matches, text, mode));
            matching += matches.empty() ? 0 : 1;
        }
        QCOMPARE(matching, keysMatching);

        // A key matched past the 63rd word alone is no match.
        List late = indexOf({ QString(63, 'x') + "7", QString(62, 'x') + "7" });
        cs_searcher lateSearcher(late.get());
        const QList<Ranked> ranking = rankingOf(lateSearcher.find("7", mode));
        QCOMPARE(ranking, weighedOneByOne(late.get(), "7", mode));
        QVERIFY(ranking == (QList<Ranked> { { 1, 1 } }));
    }

    // Texts without readings (phones, Latin) are weighed by the first place that spells the
    // search text: every text of a and b up to 10 long, against every search text of a and b up
    // to 4 long, typed after its first letter and as a first text.
    void textsWithoutReadings_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("pinyin") << CS_MODE_PINYIN;
        QTest::newRow("keypad") << 1;
    }

    void textsWithoutReadings()
    {
        QFETCH(int, mode);
        // Counts through the 2^length patterns, bit i choosing letter i: length 2 gives aa, ba,
        // ab, bb, so no text is left out or made twice.
        const auto spelledOfAB = [](int length) {
            QStringList texts;
            for (int bits = 0; bits < (1 << length); ++bits) {
                QString text;
                for (int i = 0; i < length; ++i)
                    text += (bits >> i) & 1 ? 'b' : 'a';
                texts << text;
            }
            return texts;
        };
        // 2 + 4 + ... + 1024 gives 2046 texts, and the 200 rewritten in digits bring the list to
        // 2246. mid() returns a list of its own, so appending to names inside that loop does not
        // disturb it.
        QStringList names;
        for (int length = 1; length <= 10; ++length)
            names << spelledOfAB(length);
        // Digits: in keypad mode 2 also matches a and b.
        for (QString name : names.mid(0, 200))
            names << name.replace('a', '2').replace('b', '1');
        List index = indexOf(names);
        // 30 texts of letters, and the first 14 (lengths 1 to 3) again in digits, 44 together. In
        // keypad mode just those 14 are searched.
        QStringList typed;
        for (int length = 1; length <= 4; ++length)
            typed << spelledOfAB(length);
        for (QString text : typed.mid(0, 14))
            typed << text.replace('a', '2').replace('b', '1');
        cs_searcher searcher(index.get());
        for (const QString &text : typed) {
            // A letter typed in keypad mode matches nothing.
            if (mode != CS_MODE_PINYIN && !text.at(0).isDigit())
                continue;
            const QByteArray bytes = text.toLatin1();
            const QList<Ranked> expected = weighedOneByOne(index.get(), text, mode);
            QVERIFY2(!expected.isEmpty(), qPrintable(text));
            // Two ways to the same answer: here the text follows its own first key and can be
            // narrowed from that key's matches, while the fresh searcher below gets it whole.
            searcher.find(bytes.left(1).constData(), mode);
            QCOMPARE(rankingOf(searcher.find(bytes.constData(), mode)), expected);
            cs_searcher first(index.get());
            QCOMPARE(rankingOf(first.find(bytes.constData(), mode)), expected);
            QVERIFY(carryTheirTextsWeights(first.find(bytes.constData(), mode), text, mode));
        }
    }

    // More distinct weights than the count per weight takes, many of them shared.
    void manyWeightsKeepTheirOrder_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("mode");
        QTest::newRow("characters") << "张明" << CS_MODE_CHARACTER;
        // 先 xian in one word, 西安 xi an in two.
        QTest::newRow("pinyin") << "xian" << CS_MODE_PINYIN;
        QTest::newRow("keypad") << "9426" << 1;
    }

    void manyWeightsKeepTheirOrder()
    {
        QFETCH(QString, text);
        QFETCH(int, mode);
        // 500 names. In character mode each pair of before and between puts 张 and 明 at other
        // places, which gives 100 weights, each shared by two names. For xian, 先 at words 0 to 62
        // sets one bit and 西安 at 0 to 61 sets two, which makes at least 125 weights.
        QStringList names;
        for (int before = 0; before < 10; ++before) {
            for (int between = 0; between < 10; ++between) {
                names << QString(before, 'y') + "张" + QString(between, 'c') + "明";
                names << QString(before, 'y') + "张" + QString(between, 'c') + "明";
                names << QString(before * 10 + between, 'c') + "先";
                names << QString(before * 10 + between, 'c') + "西安";
                names << QString(before * 10 + between, 'c') + "西安";
            }
        }
        List index = indexOf(names);
        const QList<Ranked> expected = weighedOneByOne(index.get(), text, mode);
        QList<int64_t> weights;
        for (const Ranked &ranked : expected) {
            if (!weights.contains(ranked.weight))
                weights << ranked.weight;
        }
        // Without these two checks the test could pass on data with few weights or no ties, and
        // the ordering it is about would not be tried.
        QVERIFY2(weights.size() > 64, qPrintable(QString::number(weights.size())));
        QVERIFY(expected.size() > weights.size());
        const QVector<cs_char> characters = units(text);
        const QByteArray bytes = text.toUtf8();
        const void *key = mode == CS_MODE_CHARACTER ? static_cast<const void *>(characters.constData()) : bytes.constData();
        cs_searcher searcher(index.get());
        QCOMPARE(rankingOf(searcher.find(key, mode)), expected);
    }

    // Words of the same code with other readings (not made from the code) stay apart in the
    // searcher's copy.
    void wordsOfOneCodeWithOtherReadings()
    {
        WordCode canonical;
        Word2Code(QChar(0x957F).unicode(), &canonical);
        QCOMPARE(canonical.count, 2);
        // The first item's word points at this array instead of its usual readings, so the array
        // has to outlive the list. Being declared before index, it is destroyed after it.
        const int32_t firstOnly[] = { canonical.readings[0] };
        List index(cl_create());
        for (const bool onlyFirst : { true, false }) {
            cs_item *item = ci_create();
            item->id = onlyFirst ? 0 : 1;
            cs_info_item *cii = cii_create(units(QStringLiteral("长")).constData());
            if (onlyFirst) {
                cii->words[0].readings = firstOnly;
                cii->words[0].count = 1;
            }
            ci_add(item, cii);
            cl_add(index.get(), item, false);
        }
        cs_searcher searcher(index.get());
        // 长 zhang, chang: both match z, only the full one c.
        QCOMPARE(idsOf(rankingOf(searcher.find("z", CS_MODE_PINYIN))), (QList<int> { 0, 1 }));
        QCOMPARE(idsOf(rankingOf(searcher.find("c", CS_MODE_PINYIN))), (QList<int> { 1 }));
        QCOMPARE(idsOf(rankingOf(searcher.find("ch", CS_MODE_PINYIN))), (QList<int> { 1 }));
        QCOMPARE(rankingOf(searcher.find("zh", CS_MODE_PINYIN)), weighedOneByOne(index.get(), "zh", CS_MODE_PINYIN));
    }

    void searcherFollowsChangesOfTheList()
    {
        List index = contactIndex(400);
        cs_searcher searcher(index.get());
        const QList<Ranked> before = rankingOf(searcher.find("zh", CS_MODE_PINYIN));
        QVERIFY(before.size() > 2);
        // The keypad table is built on its first use.
        QCOMPARE(rankingOf(searcher.find("9", 1)), weighedOneByOne(index.get(), "9", 1));
        // A contact leaves, and another gains a text that matches.
        cs_item gone {};
        // The removal goes by id: gone is a blank item with just the id set and is never part of
        // the list itself.
        gone.id = before.first().id;
        QCOMPARE(cl_remove(index.get(), &gone), 0);
        // Looks for a contact that did not match zh, so that the added 周 (zhou) alone makes it
        // match. It cannot be the removed one, which was among the matches.
        cs_item *other = index->head;
        while (other && std::any_of(before.begin(), before.end(), [&](const Ranked &r) { return r.id == other->id; }))
            other = other->next;
        QVERIFY(other);
        ci_add(other, cii_create(units("周").constData()));
        const auto leftAndGained = [&](const QList<Ranked> &ranking) {
            return std::none_of(ranking.begin(), ranking.end(), [&](const Ranked &r) { return r.id == gone.id; })
                && std::any_of(ranking.begin(), ranking.end(), [&](const Ranked &r) { return r.id == other->id; });
        };
        // zho extends the zh searched before the change. The old matches of zh hold the removed
        // contact and lack the one that gained 周, so they must not be narrowed to get this answer.
        const QList<Ranked> after = rankingOf(searcher.find("zho", CS_MODE_PINYIN));
        QCOMPARE(after, weighedOneByOne(index.get(), "zho", CS_MODE_PINYIN));
        QVERIFY(leftAndGained(after));
        // The first keys are looked up in tables of the changed list.
        for (const auto &[typed, mode] : { std::make_pair("z", CS_MODE_PINYIN), std::make_pair("9", 1) }) {
            const QList<Ranked> ranking = rankingOf(searcher.find(typed, mode));
            QCOMPARE(ranking, weighedOneByOne(index.get(), typed, mode));
            QVERIFY(leftAndGained(ranking));
        }
    }

    // A searcher told that its list stays is searched on one thread while other lists are made and
    // searched on another: its answers stay those of the weighing one by one.
    void fixedListIsSearchedWhileOthersAreMade()
    {
        List index = contactIndex(400);
        cs_searcher searcher(index.get(), true);
        // Both are shared by the two threads, hence atomic, and are declared ahead of the thread
        // object, whose lambda holds references to them.
        std::atomic<bool> stop { false };
        std::atomic<int> made { 0 };
        std::unique_ptr<QThread> indexing(QThread::create([&] {
            while (!stop) {
                List other = contactIndex(300);
                cs_searcher otherSearcher(other.get(), true);
                if (otherSearcher.find("z", CS_MODE_PINYIN).empty())
                    return;
                ++made;
            }
        }));
        indexing->start();
        // At least 200 rounds, and on until two other lists were made, so that the searches run
        // beside the making of an index. index itself is used by this thread alone, which matters
        // because the weighing writes into its texts.
        for (int round = 0; round < 200 || made < 2; ++round) {
            QCOMPARE(rankingOf(searcher.find(round % 2 ? "zh" : "z", CS_MODE_PINYIN)),
                weighedOneByOne(index.get(), round % 2 ? "zh" : "z", CS_MODE_PINYIN));
        }
        stop = true;
        QVERIFY(indexing->wait(60000));
        QVERIFY(made >= 2);
    }

    void searchOrdersByWeightThenSource()
    {
        // Index order: by the first reading's spelling (li < wang < zhang), characters without
        // reading first.
        List index = indexOf({ "张伟", "王芳", "李娜", "张伟", "Zed" });
        QCOMPARE(idsOf(index.get()), (QList<int> { 4, 2, 1, 0, 3 }));
        List found(search(index.get(), "zw", CS_MODE_PINYIN));
        // The two 张伟 weigh the same and keep their index order.
        QCOMPARE(idsOf(found.get()), (QList<int> { 0, 3 }));
        List byStart(search(index.get(), "w", CS_MODE_PINYIN));
        // 王芳 matches at its first word (heavier) before the 伟 of 张伟.
        QCOMPARE(idsOf(byStart.get()).first(), 1);
        QCOMPARE(found->count, 2);
        // The copies keep the weight of the best text.
        QCOMPARE(wordsOf(found->head->best->weight), (QList<int> { 0, 1 }));
    }

    void addingAllAtOnceKeepsTheTextOrder()
    {
        // Holds the awkward cases for ordering: two equal names, a character without a reading in
        // 阿姨, Latin letters and an empty text.
        const QStringList names { "张伟", "王芳", "李娜", "张伟", "Zed", "行长", "阿姨", "" };
        List oneByOne = indexOf(names);
        List atOnce(cl_create());
        QVector<cs_item *> items;
        for (int i = 0; i < names.size(); ++i) {
            cs_item *item = ci_create();
            item->id = i;
            ci_add(item, cii_create(units(names.at(i)).constData()));
            items << item;
        }
        cl_add_all(atOnce.get(), items.data(), items.size());
        QCOMPARE(idsOf(atOnce.get()), idsOf(oneByOne.get()));
        QCOMPARE(atOnce->count, names.size());
    }

    void bestTextOfAnItem()
    {
        cs_item *item = ci_create();
        ci_add(item, cii_create(units("王芳").constData()));
        ci_add(item, cii_create(units("13800010002").constData()));
        ci_add(item, cii_create(units("研发部").constData()));
        // ci_get_weight returns the weight of the heaviest text and leaves that text in best. A
        // search without a match sets best back to null, so an earlier match is not mistaken for a
        // new one.
        QVERIFY(ci_get_weight(item, "138", CS_MODE_PINYIN) > 0);
        QCOMPARE(item->best, ci_get(item, 1));
        QCOMPARE(ci_get_weight(item, "zzz", CS_MODE_PINYIN), int64_t(0));
        QVERIFY(!item->best);
        // Removing the middle text keeps the chain.
        cs_info_item *third = ci_get(item, 2);
        QCOMPARE(ci_remove(item, ci_get(item, 1)), 0);
        QCOMPARE(ci_get(item, 1), third);
        QCOMPARE(item->tail, third);
        QCOMPARE(ci_remove(item, nullptr), CS_NOT_FOUND);
        ci_free(item);
    }

    void spellingsAndTrees()
    {
        InfoItem item(QStringLiteral("行a"));
        char buffer[64];
        // Each reading is followed by a bar, the last one too: 5 + 5 + 5 = 15. The a has no
        // reading and adds nothing.
        QCOMPARE(cii_get_pinyin(item.cii, buffer), 15);
        QCOMPARE(QByteArray(buffer), QByteArray("xing|hang|heng|"));

        cs_item *contact = ci_create();
        ci_add(contact, cii_copy(item.cii));
        cs_tree_node *root = tree_create();
        QCOMPARE(tree_add(root, contact), 0);
        // First characters x and h at the top, h also below x (the earlier spelling).
        QStringList top;
        // The nodes of one level are linked by next and come sorted by character, not in the order
        // of the readings, where xing is first.
        for (const cs_tree_node *node = root->child; node; node = node->next)
            top << QString(QChar(node->ch));
        QCOMPARE(top, (QStringList { "h", "x" }));
        const cs_tree_node *x = root->child->next;
        QCOMPARE(tree_add_child(const_cast<cs_tree_node *>(x), 'h')->ch, 'h');
        // The tree is freed first and the contact by its own call: the tree refers to items but
        // does not own them.
        tree_free(root);
        ci_free(contact);
    }

    void hanDetection()
    {
        // Not limited to Chinese characters: a full-width letter counts too, and one such unit
        // behind a Latin letter is enough.
        QCOMPARE(hasHanZi(units("zw").constData()), 0);
        QCOMPARE(hasHanZi(units("z张").constData()), 1);
        QCOMPARE(hasHanZi(units("Ａ").constData()), 1);
        // s lies on key 7 of a phone keypad; a digit stands for itself.
        QCOMPARE(convert_pychar_to_number('s'), '7');
        QCOMPARE(convert_pychar_to_number('1'), '1');
    }
};

EK_TEST_GUILESS_MAIN(TestCsTree)
#include "tst_cs_tree.moc"
