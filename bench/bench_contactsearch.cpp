// Contact search over generated contacts: the search index (pinyin weighing of name, phone,
// company and post) per typed text, beside a plain substring scan of the same texts. Each text is
// timed as a first search (nothing typed before it), as typed after the same text without its last
// character (the search narrows the matches before), and through search(), which copies every
// match. The searcher is built with the index (its copy of the texts and the ranked matches of
// every letter and digit as a first key) and timed beside it.
//
// Usage: bench_contactsearch [contacts] [rounds]

#include "cs_searcher.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QVector>

#include <cstdio>
#include <utility>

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
    timer.restart();
    cs_searcher searcher(index);
    const double searcherMs = timer.nsecsElapsed() / 1e6;
    std::printf("%d contacts, index built in %.1f ms, its searcher in %.1f ms\n\n", count, buildMs, searcherMs);
    std::printf("%-10s %8s %12s %12s %12s %10s %14s\n", "text", "matches", "first ms", "typed ms", "copies ms",
        "scanned", "substring ms");

    const QStringList texts { QStringLiteral("z"), QStringLiteral("zh"), QStringLiteral("zw"), QStringLiteral("zwe"),
        QStringLiteral("lina"), QStringLiteral("13"), QStringLiteral("138"), QStringLiteral("83"), QStringLiteral("张伟") };
    for (const QString &text : texts) {
        const QVector<cs_char> characters = units(text);
        const QByteArray letters = text.toUtf8();
        const bool han = hasHanZi(characters.constData()) != 0;
        const int mode = han ? CS_MODE_CHARACTER : CS_MODE_PINYIN;
        const void *key = han ? static_cast<const void *>(characters.constData()) : letters.constData();
        const QVector<cs_char> shorterCharacters = units(text.chopped(1));
        const QByteArray shorterLetters = text.chopped(1).toUtf8();
        const void *shorter = han ? static_cast<const void *>(shorterCharacters.constData()) : shorterLetters.constData();
        // Time of the search of text after the search of before (not timed).
        const auto timed = [&](const void *before) {
            qint64 nanoseconds = 0;
            int found = 0;
            for (int round = 0; round < rounds; ++round) {
                searcher.find(before, mode);
                timer.restart();
                found = int(searcher.find(key, mode).size());
                nanoseconds += timer.nsecsElapsed();
            }
            return std::make_pair(nanoseconds / 1e6 / rounds, found);
        };
        const auto [firstMs, matches] = timed(han ? static_cast<const void *>(u"") : "");
        const double typedMs = timed(shorter).first;
        timer.restart();
        for (int round = 0; round < rounds; ++round)
            cl_free(search(index, key, mode));
        const double copiesMs = timer.nsecsElapsed() / 1e6 / rounds;
        int scanned = 0;
        timer.restart();
        for (int round = 0; round < rounds; ++round)
            scanned = plainScan(people, text);
        const double scanMs = timer.nsecsElapsed() / 1e6 / rounds;
        std::printf("%-10s %8d %12.3f %12.3f %12.3f %10d %14.3f\n", qPrintable(text), matches, firstMs, typedMs, copiesMs,
            scanned, scanMs);
    }
    cl_free(index);
    return 0;
}
