// Build-time generator of the pinyin tables: reads the Unihan readings (kMandarin first, then the
// other Mandarin fields) and writes PyCodeIndex and multi_pinyin as C++ source, mapped onto the
// syllable numbers of PinYinCode. A reading that the inventory does not hold is dropped; a
// character whose kMandarin reading is dropped gets no reading at all.
//
// Usage: ek-pinyintablegen <bzcat program> <Unihan_Readings.txt.bz2> <output .cpp>

#include "pinyincode.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTextStream>

#include <cstdio>

namespace {

constexpr uint First = 0x4E00;
constexpr uint Last = 0x9FFF;
constexpr int MaxReadings = 4;

// Fields in the order their readings are taken.
const QStringList kFields { QStringLiteral("kMandarin"), QStringLiteral("kHanyuPinlu"), QStringLiteral("kTGHZ2013"),
    QStringLiteral("kXHC1983"), QStringLiteral("kHanyuPinyin") };

// The toneless spelling of a reading in the inventory's writing of u with diaeresis.
QString spelling(const QString &reading)
{
    const QString decomposed = reading.normalized(QString::NormalizationForm_D).toLower();
    QString plain;
    for (const QChar c : decomposed) {
        if (c.unicode() == 0x0308 && plain.endsWith(QLatin1Char('u')))
            plain[plain.size() - 1] = QLatin1Char('v');
        else if (c.unicode() < 0x0300 || c.unicode() > 0x036F)
            plain.append(c);
    }
    if (plain == QLatin1String("lve") || plain == QLatin1String("nve"))
        plain[1] = QLatin1Char('u');
    if (plain.size() > 1 && QStringLiteral("jqxy").contains(plain.at(0)) && plain.at(1) == QLatin1Char('v'))
        plain[1] = QLatin1Char('u');
    return plain;
}

// The readings a field's value lists, in order: "yī", "yī(32747)", "10001.010:yī,yí",
// "0002.011,0002.061:ā 0448.050:hē".
QStringList readingsOf(const QString &value)
{
    QStringList found;
    for (const QString &entry : value.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        QString text = entry.section(QLatin1Char(':'), -1);
        text = text.section(QLatin1Char('('), 0, 0);
        for (const QString &reading : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
            found.append(reading);
    }
    return found;
}

bool readInput(const QString &bzcat, const QString &source, QByteArray *text)
{
    QProcess process;
    process.start(bzcat, { QStringLiteral("-c"), source });
    if (!process.waitForFinished(120000) || process.exitCode() != 0) {
        std::fprintf(stderr, "ek-pinyintablegen: cannot read %s\n", qPrintable(source));
        return false;
    }
    *text = process.readAllStandardOutput();
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 4) {
        std::fprintf(stderr, "usage: ek-pinyintablegen <bzcat> <Unihan_Readings.txt.bz2> <output.cpp>\n");
        return 2;
    }
    QHash<QString, int> syllables;
    for (int i = 0; i < PinYinCodeCount; ++i) {
        if (PinYinCode[i][0] != '\0')
            syllables.insert(QString::fromLatin1(PinYinCode[i]), i);
    }

    QByteArray text;
    if (!readInput(arguments.at(1), arguments.at(2), &text))
        return 1;
    // code point -> field -> value
    QMap<uint, QHash<QString, QString>> fields;
    static const QRegularExpression line(QStringLiteral("^U\\+([0-9A-F]+)\\t(k\\w+)\\t(.*)$"));
    for (const QByteArray &raw : text.split('\n')) {
        const QRegularExpressionMatch match = line.match(QString::fromUtf8(raw));
        if (!match.hasMatch() || !kFields.contains(match.captured(2)))
            continue;
        const uint code = match.captured(1).toUInt(nullptr, 16);
        if (code >= First && code <= Last)
            fields[code].insert(match.captured(2), match.captured(3));
    }

    QVector<int> index(int(Last - First + 1), 0);
    QList<QPair<uint, QList<int>>> multi;
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it) {
        const QStringList mandarin = readingsOf(it->value(kFields.first()));
        if (mandarin.isEmpty() || !syllables.contains(spelling(mandarin.first())))
            continue;
        QList<int> readings;
        for (const QString &field : kFields) {
            for (const QString &reading : readingsOf(it->value(field))) {
                const auto found = syllables.constFind(spelling(reading));
                if (found != syllables.constEnd() && !readings.contains(*found) && readings.size() < MaxReadings)
                    readings.append(*found);
            }
        }
        index[int(it.key() - First)] = readings.first() + 1;
        if (readings.size() > 1)
            multi.append({ it.key(), readings });
    }

    QFile out(arguments.at(3));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "ek-pinyintablegen: cannot write %s\n", qPrintable(arguments.at(3)));
        return 1;
    }
    QTextStream stream(&out);
    stream << "// Generated by ek-pinyintablegen from the Unihan readings; do not edit.\n"
           << "#include \"pinyintables.h\"\n\n"
           << "const int PyCodeIndex[PyCodeIndexCount] = {";
    for (int i = 0; i < index.size(); ++i)
        stream << (i % 20 == 0 ? "\n    " : " ") << index.at(i) << ',';
    stream << "\n};\n\nconst int multi_pinyin_count = " << multi.size() << ";\n"
           << "const int multi_pinyin[][5] = {\n";
    for (const auto &entry : multi) {
        stream << "    { 0x" << QString::number(entry.first, 16).toUpper();
        for (int i = 0; i < MaxReadings; ++i)
            stream << ", " << (i < entry.second.size() ? entry.second.at(i) : 0);
        stream << " },\n";
    }
    stream << "};\n";
    return 0;
}
