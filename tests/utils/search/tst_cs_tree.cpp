#include "cs_tree.h"
#include "ektest.h"
#include "pinyincode.h"
#include "pinyintables.h"

#include <QtTest>

#include <memory>

namespace {

QVector<cs_char> units(const QString &text)
{
    QVector<cs_char> buffer(text.size() + 1, 0);
    for (int i = 0; i < text.size(); ++i)
        buffer[i] = text.at(i).unicode();
    return buffer;
}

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
    for (int j = 0; j <= 62; ++j) {
        if (weight & (int64_t(1) << (62 - j)))
            words << j;
    }
    return words;
}

struct ListDeleter
{
    void operator()(cs_list *list) const { cl_free(list); }
};
using List = std::unique_ptr<cs_list, ListDeleter>;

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

    void foldsFullWidthLetters()
    {
        WordCode word;
        Word2Code(0xFF21, &word);
        QCOMPARE(int(word.code), int('a'));
        Word2Code(0xFF10, &word);
        QCOMPARE(int(word.code), 0xFF10);
    }

    void pinyinWeighing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QList<int>>("words");
        QTest::newRow("initials") << "张三明" << "zsm" << QList<int> { 0, 1, 2 };
        QTest::newRow("full spellings") << "张三明" << "zhangsan" << QList<int> { 0, 1 };
        QTest::newRow("restart at the second word") << "张三明" << "sanming" << QList<int> { 1, 2 };
        QTest::newRow("ends inside a syllable") << "张三明" << "zh" << QList<int> { 0 };
        QTest::newRow("initial then no match") << "张三明" << "zhs" << QList<int>();
        QTest::newRow("行 hang") << "行" << "hang" << QList<int> { 0 };
        QTest::newRow("行 heng") << "行" << "heng" << QList<int> { 0 };
        QTest::newRow("行 xing") << "行" << "xing" << QList<int> { 0 };
        QTest::newRow("行 x") << "行" << "x" << QList<int> { 0 };
        QTest::newRow("长 c") << "长" << "c" << QList<int> { 0 };
        QTest::newRow("长 z") << "长" << "z" << QList<int> { 0 };
        QTest::newRow("letters lowered in the text") << "Tom王" << "tom" << QList<int> { 0, 1, 2 };
        QTest::newRow("search text not lowered") << "Tom王" << "Tom" << QList<int>();
        QTest::newRow("full-width letter") << "Ａ组" << "a" << QList<int> { 0 };
        QTest::newRow("no reading: low byte") << "阿" << "?" << QList<int> { 0 };
        QTest::newRow("empty search") << "张三" << "" << QList<int>();
        QTest::newRow("phone fragment") << "13800010001" << "138" << QList<int> { 0, 1, 2 };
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
        QCOMPARE(wordsOf(item.cii->weight), words);
    }

    void characterWeighing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QList<int>>("words");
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
        QVector<cs_char> buffer(cut.cii->words_count + 1, 0xFFFF);
        QCOMPARE(cii_get_string(cut.cii, buffer.data()), CS_MAX_WORDS);
        QCOMPARE(int(buffer.last()), 0);

        InfoItem late(QString(70, QChar('x')) + "zsm");
        QCOMPARE(cii_get_weight2(late.cii, "zsm", CS_MODE_PINYIN), int64_t(0));
        InfoItem edge(QString(62, QChar('x')) + "z");
        QCOMPARE(wordsOf(cii_get_weight2(edge.cii, "z", CS_MODE_PINYIN)), QList<int> { 62 });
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
        QCOMPARE(cii_get_pinyin(item.cii, buffer), 15);
        QCOMPARE(QByteArray(buffer), QByteArray("xing|hang|heng|"));

        cs_item *contact = ci_create();
        ci_add(contact, cii_copy(item.cii));
        cs_tree_node *root = tree_create();
        QCOMPARE(tree_add(root, contact), 0);
        // First characters x and h at the top, h also below x (the earlier spelling).
        QStringList top;
        for (const cs_tree_node *node = root->child; node; node = node->next)
            top << QString(QChar(node->ch));
        QCOMPARE(top, (QStringList { "h", "x" }));
        const cs_tree_node *x = root->child->next;
        QCOMPARE(tree_add_child(const_cast<cs_tree_node *>(x), 'h')->ch, 'h');
        tree_free(root);
        ci_free(contact);
    }

    void hanDetection()
    {
        QCOMPARE(hasHanZi(units("zw").constData()), 0);
        QCOMPARE(hasHanZi(units("z张").constData()), 1);
        QCOMPARE(hasHanZi(units("Ａ").constData()), 1);
        QCOMPARE(convert_pychar_to_number('s'), '7');
        QCOMPARE(convert_pychar_to_number('1'), '1');
    }
};

EK_TEST_GUILESS_MAIN(TestCsTree)
#include "tst_cs_tree.moc"
