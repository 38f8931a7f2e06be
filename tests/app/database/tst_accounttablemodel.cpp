/*
 * Drives the shared account model through log-ins, look-ups and deletions, and compares what its
 * lists say with the raw password column and with the keyring entry. The keyring may answer after
 * a call has returned, so logIn() settles it before a test compares anything, and tests that
 * delete or forget settle it themselves. The table is emptied before each test, but the keyring is
 * not. Both builds run the same tests and choose the expected values through HasKeyring.
 */
#include "accounttablemodel.h"
#include "cdatabase.h"
#include "databaseschema.h"
#include "ektestgui.h"
#include "keyringanswers.h"
#include "logincontroller.h"
#include "orgarchcontroller.h"
#include "shellstartup.h"
#include "sqlconnections.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>

#ifdef EKVO_PRIVATE_KEYRING
#include "privatekeyring.h"
#endif

// The accounts remembered on this machine. Built twice: with a real keyring (a private D-Bus
// session with gnome-keyring, unlocked), which keeps the remembered passwords, and with none, where
// accounts are remembered without them. A password never stands in the table.
class TestAccountTableModel : public QObject
{
    Q_OBJECT

private:
#ifdef EKVO_PRIVATE_KEYRING
    // Expected values branch on this constant and not on the preprocessor, so both builds compile
    // the same test bodies.
    static constexpr bool HasKeyring = true;
    PrivateKeyring m_keyring;
#else
    static constexpr bool HasKeyring = false;
#endif

    // The cast is unchecked and relies on the registry returning this class for "account";
    // initTestCase() makes sure that the pointer is not null.
    static AccountTableModel *accounts()
    {
        return static_cast<AccountTableModel *>(CDatabase::getInstance()->getModel("account"));
    }

    // What the table itself holds in the password column, newest row first.
    static QStringList storedPasswords(QSqlDatabase db = CDatabase::getInstance()->connection())
    {
        // Plain SQL past the model, since the model's own lists leave the password out. A row
        // without a password gives an empty string, so the result has one entry for each row.
        QSqlQuery query(db);
        query.exec("select password from account order by id desc");
        QStringList passwords;
        while (query.next())
            passwords << query.value(0).toString();
        return passwords;
    }

    // Takes one key out of the row maps, in row order. A boolean becomes "true" or "false", which
    // is why tests compare with those words, and a missing key becomes an empty string.
    static QStringList column(const QVariantList &rows, const QString &key)
    {
        QStringList values;
        for (const QVariant &row : rows)
            values << row.toMap().value(key).toString();
        return values;
    }

    // Builds the user id from number and organisation: logIn("a", "1001", "10001") stores user id
    // "a@1001" and organisation name "Org 1001", neither remembered nor logged in automatically.
    static void logIn(const QString &userno, const QString &orgid, const QString &ekid, const QString &password = "pw",
        bool remember = false, bool autoLogin = false)
    {
        accounts()->addAccount(orgid, userno + "@" + orgid, ekid, password, remember, autoLogin, "Org " + orgid);
        KeyringAnswers::settle();
    }

    // Asks the keyring itself, under the key the model derives from organisation and ekid, so it
    // shows what is kept there whatever the table says.
    static QString keyringPassword(const QString &orgid, const QString &ekid)
    {
        return KeyringAnswers::read(AccountTableModel::keyringKey(orgid, ekid)).secret;
    }

    // What readPassword hands over for a row, once it has answered.
    static QString readPassword(int id) { return readPassword(*accounts(), id); }
    static QString readPassword(AccountTableModel &model, int id)
    {
        // The callback below writes to a local by reference, so the context is a local too and
        // ends with the same call.
        QObject context;
        // Differs from an empty password, so a callback that never came fails the caller's
        // comparison and does not pass as "no password kept".
        QString password = "(no answer)";
        model.readPassword(id, &context, [&](const QString &read) { password = read; });
        // Waits ten seconds longer than Keyring::AnswerWaitMs, so that a slow keyring is not taken
        // for a missing answer.
        EkTest::waitUntil([&] { return password != "(no answer)"; }, Keyring::AnswerWaitMs + 10000);
        return password;
    }

    // Follows the order of getAccount(), newest first, and finishes one read before starting the
    // next.
    static QStringList readPasswords()
    {
        QStringList passwords;
        for (const QVariant &row : accounts()->getAccount())
            passwords << readPassword(row.toMap().value("id").toInt());
        return passwords;
    }

private slots:
    // The private keyring starts before the account model is first asked for. A failure here makes
    // Qt Test skip all the test functions.
    void initTestCase()
    {
#ifdef EKVO_PRIVATE_KEYRING
        QVERIFY2(m_keyring.start(), "no private keyring (dbus-daemon and gnome-keyring-daemon of scripts/setup)");
#endif
        QVERIFY(accounts());
        // loginViewFillsThePickedAccount() loads its view from a qrc: address.
        ShellStartup::registerResources();
    }

    // Qt Test runs this before every test function and every data row. It deletes by SQL and not
    // through delAccount(), so keyring entries of earlier tests stay; a test may only rely on
    // entries that its own calls wrote or removed.
    void init()
    {
        QSqlQuery(CDatabase::getInstance()->connection()).exec("delete from account");
    }

    void emptyTable()
    {
        QVERIFY(accounts()->getAccount().isEmpty());
        QVERIFY(accounts()->localAccounts().isEmpty());
        QVERIFY(accounts()->phoneOrgs("138").isEmpty());
        QVERIFY(accounts()->getAccountByContent("1").isEmpty());
    }

    // Two log-ins of one account leave one row, the newest first.
    void oneRowPerAccount()
    {
        logIn("13800010001", "1001", "10001");
        logIn("13800010002", "1001", "10002");
        // Replaces the row of the first log-in with one of a higher id, so 10001 now comes before
        // 10002. Had the old row been kept, the order would be the reverse.
        logIn("13800010001", "1001", "10001");
        const QVariantList rows = accounts()->getAccount();
        QCOMPARE(column(rows, "ekid"), (QStringList { "10001", "10002" }));
        QVERIFY(rows.at(0).toMap().value("id").toInt() > rows.at(1).toMap().value("id").toInt());
        QCOMPARE(rows.at(0).toMap().value("userid"), QVariant("13800010001@1001"));
        QCOMPARE(rows.at(0).toMap().value("orgname"), QVariant("Org 1001"));

        const QList<ACCOUNT_INFO> infos = accounts()->localAccounts();
        QCOMPARE(infos.size(), 2);
        QCOMPARE(infos.at(0).ekid, 10001);
        QCOMPARE(infos.at(0).orgid, 1001);
        // The id carried by a list entry has to lead back to the same row; entry 1 is the older
        // one, 13800010002.
        const ACCOUNT_INFO chosen = accounts()->accountInfo(infos.at(1).id);
        QCOMPARE(chosen.userid, QString("13800010002@1001"));
    }

    // The same number in two organisations: two rows, both listed for the phone, newest first.
    void oneAccountTwoOrganisations()
    {
        // The ekid is the same in both log-ins as well, so only organisation and ekid together
        // identify a row.
        logIn("13800010001", "1001", "10001");
        logIn("13800010001", "1002", "10001");
        const QList<ACCOUNT_INFO> orgs = accounts()->phoneOrgs("13800010001");
        QCOMPARE(orgs.size(), 2);
        QCOMPARE(orgs.at(0).orgid, 1002);
        QCOMPARE(orgs.at(1).orgid, 1001);
    }

    // The log-in of b takes the automatic log-in away from a, and the log-in of c, made without
    // it, leaves it with b. Newest first that reads c false, b true, a false.
    void autoLoginBelongsToOneRow()
    {
        logIn("a", "1001", "10001", "pw", true, true);
        logIn("b", "1002", "10002", "pw", true, true);
        logIn("c", "1003", "10003", "pw", true, false);
        QCOMPARE(column(accounts()->getAccount(), "autologin"), (QStringList { "false", "true", "false" }));
    }

    // Where the remembered password goes, and what a later log-in without the choice leaves.
    void rememberedPassword()
    {
        logIn("13800010001", "1001", "10001", "s3cret-pw", true, true);
        // Searches for a part of the password, so a value stored with something around it would be
        // found too. This holds in both builds.
        QVERIFY(!storedPasswords().join(' ').contains("s3cret"));
        const QString expected = HasKeyring ? "s3cret-pw" : "";
        // The lists carry no password, only whether one is kept; it is read for one account.
        QVERIFY(!accounts()->getAccount().at(0).toMap().contains("password"));
        QVERIFY(!accounts()->getAccountByContent("138").at(0).toMap().contains("password"));
        // Tells whether a password is really kept, not what was chosen at log-in: without a
        // keyring it is false although remember was true.
        QCOMPARE(accounts()->getAccount().at(0).toMap().value("remembered").toBool(), HasKeyring);
        QCOMPARE(accounts()->localAccounts().at(0).rememberPassword, HasKeyring);
        QCOMPARE(accounts()->accountInfo(accounts()->localAccounts().at(0).id).rememberPassword, HasKeyring);
        QCOMPARE(readPassword(accounts()->localAccounts().at(0).id), expected);
        QCOMPARE(keyringPassword("1001", "10001"), expected);
        // Remembered without its password where no keyring answers, never left out.
        QCOMPARE(accounts()->getAccount().size(), 1);

        // The password is handed over again, but without the choice to remember it. The row must
        // lose its mark and the earlier keyring entry must go as well.
        logIn("13800010001", "1001", "10001", "s3cret-pw", false, false);
        QCOMPARE(storedPasswords(), QStringList { "" });
        QVERIFY(!accounts()->getAccount().at(0).toMap().value("remembered").toBool());
        QCOMPARE(readPassword(accounts()->localAccounts().at(0).id), QString());
        QCOMPARE(keyringPassword("1001", "10001"), QString());
    }

    // The log-in view takes the newest remembered account and reads its password from the
    // keyring for that account only, without waiting for it.
    void loginViewFillsThePickedAccount()
    {
        logIn("13800010002", "1001", "10002", "other-pw", true, false);
        logIn("13800010001", "1001", "10001", "s3cret-pw", true, false);
        // Set up before prepare() runs, so that a signal sent early is counted too.
        QSignalSpy read(LoginController::getInstance(), &LoginController::passwordRead);
        QQmlEngine engine;
        QObject standIn;
        engine.rootContext()->setContextProperty("loginController", LoginController::getInstance());
        engine.rootContext()->setContextProperty("orgarchcontroller", OrgArchController::getInstance());
        engine.rootContext()->setContextProperty("systemtrayicon", &standIn);
        QQmlComponent component(&engine, QUrl("qrc:/qml/ekvo/LoginView.qml"));
        // Declared after the engine and the component, so it is destroyed before them.
        QScopedPointer<QObject> view(component.create());
        QVERIFY2(view, qPrintable(component.errorString()));
        // A QML function called by name takes its arguments as QVariant.
        QVERIFY(QMetaObject::invokeMethod(view.data(), "prepare", Q_ARG(QVariant, false)));
        QObject *password = view->findChild<QObject *>("passwordField");
        QCOMPARE(view->findChild<QObject *>("accountField")->property("text").toString(), QString("13800010001@1001"));
        QCOMPARE(view->findChild<QObject *>("rememberBox")->property("checked").toBool(), HasKeyring);
        // No event loop has run since prepare(), so the field is still empty; a filled one would
        // mean that prepare() waited for the keyring.
        QCOMPARE(password->property("text").toString(), QString());
        if (HasKeyring) {
            QVERIFY(read.wait(Keyring::AnswerWaitMs + 10000));
            // Two accounts are remembered but one password is read, the one of the account shown.
            QCOMPARE(read.size(), 1);
            QCOMPARE(password->property("text").toString(), QString("s3cret-pw"));
        } else {
            KeyringAnswers::settle();
            QCOMPARE(read.size(), 0);
            QCOMPARE(password->property("text").toString(), QString());
        }
    }

    void byContent_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("beginning");
        QTest::addColumn<QStringList>("containing");
        QTest::newRow("phone prefix") << "1380001" << QStringList { "20001", "10002", "10001" }
                                      << QStringList { "20001", "10002", "10001" };
        // The ekids 10001 and 10002 begin with 1000. Account 20001 turns up only in the second
        // list, because its user id 13800010003@1001 has 1000 in the middle.
        QTest::newRow("account number prefix")
            << "1000" << QStringList { "10002", "10001" } << QStringList { "20001", "10002", "10001" };
        QTest::newRow("later in the user id") << "0002" << QStringList() << QStringList { "10002" };
        // Unescaped in a LIKE pattern, _ would match any one character and % any run of them, and
        // all five rows would be listed.
        QTest::newRow("underscore is a character") << "_" << QStringList { "30001" } << QStringList { "30001" };
        QTest::newRow("percent is a character") << "%" << QStringList() << QStringList();
        // Pasted into the statement as it is, the quote would end the SQL string early.
        QTest::newRow("quote") << "o'" << QStringList { "40001" } << QStringList { "40001" };
    }
    void byContent()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, beginning);
        QFETCH(QStringList, containing);
        // Logged in from oldest to newest, so the expected lists run the other way.
        logIn("13800010001", "1001", "10001");
        logIn("13800010002", "1001", "10002");
        logIn("13800010003", "1001", "20001");
        logIn("_wei", "1001", "30001");
        logIn("o'neil", "1001", "40001");
        QCOMPARE(column(accounts()->getAccountByContent(text), "ekid"), beginning);
        QStringList found;
        for (const ACCOUNT_INFO &info : accounts()->phoneOrgs(text))
            found << QString::number(info.ekid);
        QCOMPARE(found, containing);
    }

    void unknownId()
    {
        logIn("a", "1001", "10001");
        const ACCOUNT_INFO info = accounts()->accountInfo(4711);
        QCOMPARE(info.id, -1);
        QCOMPARE(info.orgid, -1);
        QCOMPARE(info.ekid, -1);
        QVERIFY(!info.autologin);
        QVERIFY(info.userid.isEmpty() && !info.rememberPassword && info.orgname.isEmpty());
        // An unknown id is still answered, with an empty password; silence would come back as "(no
        // answer)".
        QCOMPARE(readPassword(4711), QString());
        accounts()->delAccount(4711);
        QCOMPARE(accounts()->getAccount().size(), 1);
    }

    void deletedWithItsPassword()
    {
        logIn("a", "1001", "10001", "pw-a", true);
        logIn("b", "1001", "10002", "pw-b", true);
        // The list runs newest first, so last() is account a with ekid 10001. Only its keyring
        // entry may go.
        accounts()->delAccount(accounts()->localAccounts().last().id);
        KeyringAnswers::settle();
        QCOMPARE(column(accounts()->getAccount(), "ekid"), QStringList { "10002" });
        QCOMPARE(keyringPassword("1001", "10001"), QString());
        QCOMPARE(keyringPassword("1001", "10002"), HasKeyring ? QString("pw-b") : QString());
    }

    void forgottenPasswords()
    {
        logIn("a", "1001", "10001", "pw-1", true, true);
        logIn("a", "1002", "10001", "pw-2", true, false);
        logIn("b", "1001", "10002", "pw-3", true, false);
        // Takes the ekid alone, so it reaches the entries of 10001 in both organisations. The rows
        // stay, and only b, the newest, keeps its password.
        accounts()->forgetPasswords("10001");
        KeyringAnswers::settle();
        QCOMPARE(readPasswords(), (QStringList { HasKeyring ? "pw-3" : "", "", "" }));
        QCOMPARE(keyringPassword("1002", "10001"), QString());
    }

    // A file written by an older program may hold passwords in clear: they leave the table when
    // the model is built.
    void clearPasswordsOfOlderFiles()
    {
        QTemporaryDir dir;
        // The block ends the model, the queries and the connection object before removeDatabase(),
        // which warns when the connection is still in use.
        const QString file = dir.filePath("old.db");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", file);
            db.setDatabaseName(file);
            QVERIFY(db.open());
            QVERIFY(DatabaseSchema::upgrade(db));
            // Written by SQL, because addAccount() would not leave a password in the table.
            QSqlQuery(db).exec("insert into account values(1, '1001', 'a@1001', '10001', 'old-secret', 1, 'Org')");
            QSqlQuery(db).exec("insert into account values(2, '1001', 'b@1001', '10002', '', 0, 'Org')");
            AccountTableModel model(db, nullptr);
            // Until the keyring answers the row keeps it, and the account counts as remembered.
            QCOMPARE(readPassword(model, 1), QString("old-secret"));
            KeyringAnswers::settle();
            QVERIFY(!storedPasswords(db).join(' ').contains("old-secret"));
            // Without a keyring the old password is dropped and not left in clear.
            QCOMPARE(readPassword(model, 1), HasKeyring ? QString("old-secret") : QString());
            QCOMPARE(column(model.getAccount(), "remembered"), (QStringList { "false", HasKeyring ? "true" : "false" }));
            QCOMPARE(keyringPassword("1001", "10001"), HasKeyring ? QString("old-secret") : QString());
        }
        QSqlDatabase::removeDatabase(file);
    }
};

EK_TEST_MAIN(TestAccountTableModel)
#include "tst_accounttablemodel.moc"
