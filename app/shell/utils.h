#pragma once

#include "eksingleton.h"

#include <QDateTime>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <atomic>
#include <functional>

// The program's helpers: configuration access (config.ini), the start-up proxy, the device
// identifier, and small text, date and picture utilities shared by both interfaces and the
// models. Published to QML as "uitls".
class Utils : public QObject, public EkSingleton<Utils>
{
    Q_OBJECT
    friend class EkSingleton<Utils>;

public:
    ~Utils() override;

    // Configuration: the value under group/key of config.ini, or defaultValue when absent.
    QVariant readConfig(const QString &key, const QString &group, const QVariant &defaultValue = QVariant()) const;
    // Writes at once.
    void writeConfig(const QString &key, const QString &group, const QVariant &value);
    // The widget interface is chosen (model/showwidget, true when absent); else the QML one. Read
    // from the file once, and again after writeConfig() of that key: a received message asks.
    bool widgetInterface() const;

    // Makes the configured SOCKS5 proxy the application proxy when proxy/enabled is true. A
    // password found in config.ini is moved to the keyring (removed from the file); without a
    // keyring it serves this run only. Else the keyring's password joins the proxy when the
    // keyring answers (nothing waits for it).
    void loadProxy();
    // The keyring entry of the proxy password of this data folder.
    static QString proxyPasswordKey();

    // The device identifier of uuid.ini; the null identifier's text when there is none.
    QString getLocalUuid();

    // Phone number reduced to its digits, a leading "+86" dropped.
    QString simplifiedPhone(QString phone);
    // The pinyin sort key of a text: each Han character's first reading, every other unit as its
    // folded code, lower-cased.
    QString getPinyin(QString text);
    // Business-card text (14 fields joined by ":") to a map of the field names.
    QVariantMap parseCard(QString text);
    static const QStringList CardFields;
    // Turns plain message text into HTML: everything escaped, and every http, https, ftp or www.
    // address wrapped in a link. Emoticon signs stay as they are.
    void coverLink(QString &text);
    // The one mark-up of text from a peer or the server for a rich-text view: everything escaped,
    // links and emoticon pictures added in one pass (emoticons only between links). A view shows
    // peer text either as plain text or as what this gives, never as the mark-up the text holds.
    Q_INVOKABLE QString messageMarkup(const QString &text);
    // True for text that messageMarkup gives back as it is.
    static bool showsAsTyped(const QString &text);
    // One line of plain text for a preview: emoticon signs between links become "[name]", links
    // stay as typed. Shown as plain text.
    Q_INVOKABLE QString previewText(const QString &text);
    // A file name from a peer or the server as views show it: on one line, as
    // EkTransferPath::oneLineName gives it (a received name is so already; older records and the
    // cloud disk's names may not be), and isolated (U+2068 ... U+2069) so that letters written
    // right to left in it reorder nothing around it.
    Q_INVOKABLE QString shownFileName(const QString &name) const;
    // A "/"-separated path of folder names, each shown as shownFileName shows a name.
    Q_INVOKABLE QString shownPath(const QString &path) const;
    // A name as shownFileName gives it (with what goes before it, "[文件] "), within width pixels
    // of that font, as both interfaces show a name that does not fit: cut in the middle, its last
    // suffix kept whole when that takes at most two thirds of the width, so that ".desktop" stays
    // in sight however the name starts; else cut in the middle.
    static QString elidedName(const QString &shown, const QFontMetrics &metrics, int width);
    Q_INVOKABLE QString elidedFileName(const QString &shown, const QFont &font, int width) const;
    // A tooltip showing text exactly as it is: Qt renders a tooltip that looks like mark-up as
    // rich text, so text from a peer or the server goes in escaped, as one paragraph.
    static QString plainToolTip(const QString &text);

    // Gives a picture file the suffix of its real type; the new file URL text, or the
    // failed-picture path.
    Q_INVOKABLE QString defineImageFormat(QString filePath);
    static const char *const FailedPicturePath;

    Q_INVOKABLE bool regExpForEmail(QString email);
    Q_INVOKABLE bool regExpForIP(QString ip);
    Q_INVOKABLE bool regExpForDomainName(QString dn);

    Q_INVOKABLE QString formatForDateTime(QString strDateTime, QString outFormat);
    QDateTime formatStr2DateTime(QString text);
    // Oldest "editdate" first.
    void sortByDateTimeAsc(QList<QVariant> &list);

    Q_INVOKABLE QStringList getFontFamilies();
    // The configured family; on first use "微软雅黑" when installed, else "宋体", stored.
    Q_INVOKABLE QString getFontFamily();
    // The current family's place among getFontFamilies(); -1 when it is not installed.
    Q_INVOKABLE int getFontFamilyIndex();

    // Square avatar of side 2 x radius with cut corners, in colour or grey.
    QPixmap PixmapToRound(QString path, int radius, bool inColour);
    QImage toGreyImage(QImage image);
    Q_INVOKABLE QString getPixmapIconPath(QString suffix);
    // The folder picture for a path that is a folder on disk, else the picture of the suffix.
    QString iconPathOf(const QString &suffix, const QString &localPath);
    // The same for a file record's stored path (a file URL or a plain path), as a QML source.
    Q_INVOKABLE QString recordIconOf(QString suffix, QString storedPath);
    // Whether a file record's stored path is a folder on disk.
    Q_INVOKABLE bool isFolderRecord(QString storedPath);
    // What a file record's bubble offers to try again (MediaReceiveRule::retryKind).
    Q_INVOKABLE int fileRetryKind(int filestate, int fileTranType, bool own) const;

private:
    // model/showwidget as last read or written: 1, 0, or -1 when not read yet.
    mutable std::atomic<int> m_widgetInterface { -1 };

    explicit Utils(QObject *parent = nullptr);

    // The web addresses of text through linkPart, the text between them through plainPart, joined.
    static QString splitAtLinks(const QString &text, const std::function<QString(const QString &)> &plainPart,
        const std::function<QString(const QString &address, const QString &href)> &linkPart);
};
