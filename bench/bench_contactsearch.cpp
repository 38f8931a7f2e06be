// Contact search over generated contacts: the search index (pinyin weighing of name, phone,
// company and post) per typed text, beside a plain substring scan of the same texts.
//
// Usage: bench_contactsearch [contacts] [rounds]

#include "cs_tree.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QVector>

#include <cstdio>

namespace {

struct Person
{
    QString name;
    QString phone;
    QString company;
    QString post;
};

QVector<cs_char> units(const QString &text)
{
    QVector<cs_char> buffer(text.size() + 1, 0);
    for (int i = 0; i < text.size(); ++i)
        buffer[i] = text.at(i).unicode();
    return buffer;
}

QVector<Person> generate(int count)
{
    const QString surnames = QStringLiteral("王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘");
    const QString given = QStringLiteral("伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超秀兰霞平刚桂英华建国志红文斌玉兰");
    const QStringList companies { QStringLiteral("研发部"), QStringLiteral("市场部"), QStringLiteral("客户端组"),
        QStringLiteral("总经办"), QStringLiteral("项目一组") };
    const QStringList posts { QStringLiteral("工程师"), QStringLiteral("经理"), QStringLiteral("销售代表"),
        QStringLiteral("测试工程师"), QString() };
    QVector<Person> people;
    people.reserve(count);
    for (int i = 0; i < count; ++i) {
        QString name = surnames.at(i % surnames.size());
        name += given.at((i / surnames.size()) % given.size());
        if (i % 3 == 0)
            name += given.at((i * 7) % given.size());
        people.append({ name, QStringLiteral("138%1").arg(i * 7919 % 100000000, 8, 10, QLatin1Char('0')),
            companies.at(i % companies.size()), posts.at(i % posts.size()) });
    }
    return people;
}

cs_list *buildIndex(const QVector<Person> &people)
{
    cs_list *index = cl_create();
    QVector<cs_item *> items;
    for (int row = 0; row < people.size(); ++row) {
        cs_item *item = ci_create();
        item->id = row;
        for (const QString *text : { &people[row].name, &people[row].phone, &people[row].company, &people[row].post })
            ci_add(item, cii_create(units(*text).constData()));
        items.append(item);
    }
    cl_add_all(index, items.data(), items.size());
    return index;
}

int plainScan(const QVector<Person> &people, const QString &text)
{
    int found = 0;
    for (const Person &person : people) {
        if (person.name.contains(text) || person.phone.contains(text) || person.company.contains(text)
            || person.post.contains(text))
            ++found;
    }
    return found;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const int count = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 10000;
    const int rounds = argc > 2 ? QString::fromLatin1(argv[2]).toInt() : 50;
    const QVector<Person> people = generate(count);

    QElapsedTimer timer;
    timer.start();
    cs_list *index = buildIndex(people);
    const double buildMs = timer.nsecsElapsed() / 1e6;
    std::printf("%d contacts, index built in %.1f ms\n\n", count, buildMs);
    std::printf("%-10s %8s %14s %10s %16s\n", "text", "matches", "index ms", "scanned", "substring ms");

    const QStringList texts { QStringLiteral("z"), QStringLiteral("zw"), QStringLiteral("zwe"), QStringLiteral("lina"),
        QStringLiteral("138"), QStringLiteral("张伟") };
    for (const QString &text : texts) {
        const QVector<cs_char> characters = units(text);
        const QByteArray letters = text.toUtf8();
        const bool han = hasHanZi(characters.constData()) != 0;
        int matches = 0;
        timer.restart();
        for (int round = 0; round < rounds; ++round) {
            cs_list *found = han ? search(index, characters.constData(), CS_MODE_CHARACTER)
                                 : search(index, letters.constData(), CS_MODE_PINYIN);
            matches = found->count;
            cl_free(found);
        }
        const double indexMs = timer.nsecsElapsed() / 1e6 / rounds;
        int scanned = 0;
        timer.restart();
        for (int round = 0; round < rounds; ++round)
            scanned = plainScan(people, text);
        const double scanMs = timer.nsecsElapsed() / 1e6 / rounds;
        std::printf("%-10s %8d %14.3f %10d %16.3f\n", qPrintable(text), matches, indexMs, scanned, scanMs);
    }
    cl_free(index);
    return 0;
}
