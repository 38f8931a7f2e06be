/*
 * Builds SQLite files in a temporary directory, runs DatabaseSchema over them and reads the result
 * back as plain text. The fixture builder makes a file stopped at a chosen version by running the
 * first steps itself; a test then adds rows or obstacles, calls the upgrade and compares. The
 * helpers turn query results, column lists and index definitions into strings, so one string
 * comparison checks values, nulls, order and SQL errors together. The expected tables and indexes
 * are written out by hand and describe what the numbered steps alone produce. History counts and
 * look-up indexes are built by separate calls and have tests of their own, which run on files
 * already at the current version.
 */
#include "databaseschema.h"
#include "ektest.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

// The schema of the local database and its upgrade from every older version: the layout a new
// file reaches, rows kept through the steps, and steps that fail.
class TestDatabaseSchema : public QObject
{
    Q_OBJECT

private:
    // Holds every database file of the run and removes them when the test object is destroyed.
    QTemporaryDir m_dir;
    // Numbers the files and their connections. Qt keeps connections by name, and adding a second
    // one under a name in use replaces the first, so the number has to grow with each file: some
    // tests hold two connections at the same time.
    int m_files = 0;

    // Every table at the current version: each column as "name type[ default]".
    static QMap<QString, QString> expectedTables()
    {
        // The strings must match what columns() builds: columns in table order, types in lower
        // case, defaults as SQL text. A text default therefore keeps its quotes, as in "sex text
        // '0'", while a number has none, as in "self bool 0". "signed text null" is a column
        // declared with an explicit null default, which differs from one with no default at all. A
        // step that adds a column has to be matched here at the same position.
        return {
            { "contact",
                "id integer|loginekid text|name text|sex text '0'|post text|company text|address text|tel text|"
                "email text|notes text|profession text '0'|homepage text|fax text|age text|nickname text|self bool 0" },
            { "phone",
                "id integer|loginekid text|contactid int|ekid text ''|phone text|userpic text ''|lastgetdate text ''|"
                "self bool 0|version int 0|orgid text" },
            { "msgrecord",
                "id integer|loginekid text|msgtype int|msgid int|send bool|read bool|ekid text|name text|"
                "content text|datetime text|msgstate int -1|orgid text|nodesplay bool|category int 0|"
                "gtekidlist text|uuid text|sign int 0" },
            { "cardmsg",
                "id integer|loginekid text|msgid int|ekid text|phone text|name text|sex text|post text|company text|"
                "address text|tel text|email text|notes text|profession text|homepage text|fax text|age text|"
                "nickname text|category int 0|orgid text|deptname text" },
            { "filemsg",
                "id integer|loginekid text|msgid int|filepath text|localname text|createdate text|suffix text|"
                "totalsize text|donesize text|filestate int -1|progress double 0|second int 0|category int 0|"
                "orgid text|filetrantype int|imagetype int 0" },
            { "mapmsg",
                "id integer|loginekid text|msgid int|address text|latitude text|longitude text|category int 0|"
                "orgid text" },
            { "enterprise",
                "id integer|loginekid text|orgid text|shortname text|name text|version int|password text|"
                "lastdate double 0.0|extra text|crmlastdate double 0.0|filesharelastdate double 0.0|"
                "foldersharelastdate double 0.0" },
            { "dept",
                "id integer|loginekid text|orgid text|parentno text|deptno text|name text|usercount int|"
                "lastdate double 0.0|extra text|subdeptcount int" },
            { "emp",
                "id integer|loginekid text|orgid text|deptno text|userid text|usertype int|ekid text|name text|"
                "phone text|tel text|post text|extra text|address text|email text|company text|lastdate double|"
                "signed text null|createtype int -1" },
            { "diary",
                "id integer|loginekid text|orgid text|diaryid int|phone text|createdate double 0.0|"
                "lastdate double 0.0|msgtype int|caption text|content text|status bool|selfrefer bool|"
                "refercount int|refer text|userlist text|datasrc int|dailylogid text|dailylogtype int|"
                "longitude double|latitude double|hight double|addr text|edittype int|unupload int|circlelist text" },
            { "plan",
                "id integer|loginekid text|orgid text|planid int|plantype int|createekid text|createdate double 0.0|"
                "lastdate double 0.0|startdate double 0.0|enddate double 0.0|caption text|content text|srclist text|"
                "userlist text|referlist text|extra text|datasrc int|completionrate int|editstatus int|"
                "referstatus int" },
            { "note",
                "id integer|loginekid text|msgid int|msgtype int|createdate double 0.0|lastdate double 0.0|"
                "caption text|content text|extra text|orgid text|unupload int" },
            { "schedule",
                "id integer|loginekid text|orgid text|msgid int|createekid text|createdate double 0.0|"
                "lastdate double 0.0|startdate double 0.0|enddate double 0.0|caption text|content text|"
                "srclist text|userlist text|extra text|editstatus int|important int|warn1 bool|warn2 bool|warn3 bool" },
            { "notification",
                "id integer|loginekid text|orgid text|msgid int|msgtype int|ekid text|msg text|userlist text|"
                "send bool|msgstate int|datetime text|read bool|lasttime double" },
            { "circle",
                "id integer|loginekid text|orgid text ''|circleid text|circlename text|createekid text|creater text|"
                "createtime double|circletype int|circleproperty int|circleprofile text|usertype int|usercount int|"
                "version int|flag int|circlenotice text|noticetime text" },
            { "circleuser",
                "id integer|loginekid text|circleid text|userekid text|username text|usertype int|userstat int" },
            { "circlemsg",
                "id integer|loginekid text|msgid int|send bool|read bool|circleid text|ekid text|msg text|"
                "datetime text|msgstate int -1|msgtype int 0|orgid text ''|nodisplay bool|atuserlist text null|"
                "atread bool 1|sign int 0" },
            { "authmsg",
                "id integer|loginekid text|type int|ekid text|circleid text|authinfo text|extrainfo text|read bool|"
                "senddate text|authstate integer|orgid text" },
            { "account", "id integer|orgid text|userid text|ekid text|password text|autologin bool|orgname text" },
            { "funclist",
                "id integer|orgid text|loginekid text|caption text|datetime double|editmode int|editurl text|"
                "functype int|funcid int|istatus int|itype int|jpgname text|memo text|mode int|parameter text|"
                "prnno int|requesttype int|showorder int|url text|lastdatetime double|ishomepage int 0|"
                "homepageorder int|funtypecode int" },
            { "funcicon", "id integer|jpgname text|type int|color text" },
            { "fileshare",
                "id integer|loginekid text|orgid text|shareid int|roomid text|md5 text|filesize int|filename text|"
                "suffix text|createdate text|editdate text|sharedate text|category int 0|sharepath text|"
                "shareekid int|user text|sharetype int" },
            { "userpic", "id integer|orgid text|ekid text|userpic text ''|lastdate text ''|version int 1" },
            { "crmdept",
                "id integer|loginekid text|orgid text|parentno text ''|deptno text|name text|deptcount int|"
                "usercount int|editdate text|orderno int|available int 0" },
            { "crmemp",
                "id integer|loginekid text|orgid text|deptno text|userid text|ekid int|usertype int|name text|"
                "phone text|tel text|job text|orderno int|address text|email text|company text|pictype int|"
                "picname text|editdate text|available int 0" },
            { "filesharemsg",
                "id integer|loginekid text|orgid text|filename text|suffix text|fileremotename text|filepath text|"
                "editdate text|totalsize text|filestate int|shareuser text|filesharetype int|category int 1|"
                "sharepath text" },
            { "foldershare",
                "id integer|loginekid text|orgid text|parentid text ''|shareid text|foldername text|sharetype int|"
                "shareekid text|user text|category int 1" },
            { "orgcrmuser",
                "id integer|orgid text|loginekid text|createekid text|crmuserekid text|crmuserid text|"
                "crmusername text|job text|company text|phone text|tel text|email text|address text|remark text|"
                "gender text|qq text|notes text|picpath text|pictype int|orderid int|usertype int|createdate text|"
                "editdate text|picname text|syspic text|issyspic int|createtype int -1" },
            { "orgcrmshareuser",
                "id integer|orgid text|loginekid text|shareekid text|crmuserid text|sharetype int|createtype int -1" },
            { "orgcrmlabel",
                "id integer|orgid text|loginekid text|labelno text|labelname text|orderid int|createdate text|"
                "editdate text|createtype int -1" },
            { "orgcrmlabeluser",
                "id integer|orgid text|loginekid text|crmuserid text|labelno text|labelname text|editdate text|"
                "orderid int|createtype int -1" },
            { "orgcrmmsg",
                "id integer|orgid text|loginekid text|ekid text|crmuserid text|packid int|msgcontent text|"
                "createdate text|editdate text|runtime text|address text|longitude double|latitude double|"
                "asl double|iswarn int|warncount int 0|enclosurecount int 0|reviewcount int 0|createtype int -1" },
            { "orgcrmmsgwarn",
                "id integer|orgid text|loginekid text|ekid text|crmuserid text|packid text|warntime text|"
                "warnmsg text|createtype int -1" },
            { "orgcrmmsgenclosure",
                "id integer|orgid text|loginekid text|ekid text|crmuserid text|packid text|enclosureid text|"
                "enclosuretype int|enclosurename text|createdate text|enclosurepath text|enclosuremd5 text|"
                "createtype int -1|enclosureloadstatus int|localfile text" },
            { "orgcrmmsgreview",
                "id integer|orgid text|loginekid text|crmuserid text|packid text|reviewpackid text|reviewekid text|"
                "msgcontent text|createdate text|editdate text|createtype int -1" },
            { "calendar",
                "id integer|loginekid text|orgid text|msgid text|createekid text|createdate double 0.0|"
                "lastdate double 0.0|startdate double 0.0|enddate double 0.0|content text|sharetype int|"
                "sharelist text|extra text|editstatus int|important int|warn text" },
            { "systemnotification",
                "id integer|orgid text|loginekid text|read int|category int|createekid text|objectid text|"
                "content text|edittype int|usertype int|createdate text|editdate text|startdate text|enddate text|"
                "packid text null|caption text null|crmusername text" },
            { "workinformation",
                "id integer|orgid text|loginekid text|type int|msgid text|userid text|refer text|"
                "completionrate double|referdate double|isdiary int|extra text" },
            { "diaryrefer",
                "id integer|orgid text|diaryekid text|diaryid int|referphone text|refercontent text|"
                "referdate double|extra text|createtype int -1|loginekid text" },
            { "functionenclosure",
                "id integer|orgid text|loginekid text|functionid text|functiontype int|enclosuretype int|"
                "enclosurename text|enclosurepath text|enclosuremd5 text|createdate text|suffix text|"
                "enclosuresize text|upload int|extra text" },
            { "functype", "id integer|orgid text|loginekid text|funtypecode int|funtypename text|funtypeorder int" },
        };
    }

    // Every index at the current version: "table(columns)", all unique.
    static QMap<QString, QString> expectedIndexes()
    {
        // The order of the columns inside the brackets is their order in the index, and the
        // separator is a comma and a space, since indexOn() builds the same text for the
        // comparison. The indexes made by ensureLookupIndexes() do not belong here: the test of a
        // new file compares the whole list of names after the upgrade alone.
        return {
            { "phone_index", "phone(loginekid, ekid, orgid)" },
            { "cardmsg_index", "cardmsg(loginekid, msgid, category, orgid)" },
            { "filemsg_index", "filemsg(loginekid, msgid, category, orgid, imagetype)" },
            { "mapmsg_index", "mapmsg(loginekid, msgid, category, orgid)" },
            { "enterprise_index", "enterprise(loginekid, orgid)" },
            { "dept_index", "dept(loginekid, orgid, deptno)" },
            { "emp_index", "emp(loginekid, orgid, userid)" },
            { "diary_index", "diary(loginekid, orgid, dailylogid, datasrc)" },
            { "plan_index", "plan(loginekid, orgid, planid, datasrc)" },
            { "note_index", "note(loginekid, msgid, orgid)" },
            { "schedule_index", "schedule(loginekid, orgid, msgid)" },
            { "account_index", "account(orgid, ekid)" },
            { "funclist_index", "funclist(orgid, loginekid, funcid)" },
            { "funcicon_index", "funcicon(jpgname)" },
            { "fileshare_index", "fileshare(loginekid, orgid, shareid, roomid)" },
            { "userpic_index", "userpic(orgid, ekid)" },
            { "crmdept_index", "crmdept(loginekid, orgid, deptno)" },
            { "crmemp_index", "crmemp(loginekid, orgid, userid)" },
            { "foldershare_index", "foldershare(loginekid, orgid, parentid, shareid)" },
            { "orgcrmuser_index", "orgcrmuser(orgid, loginekid, createekid, crmuserid)" },
            { "orgcrmshareuser_index", "orgcrmshareuser(orgid, loginekid, shareekid, crmuserid)" },
            { "orgcrmlabel_index", "orgcrmlabel(orgid, loginekid, labelno)" },
            { "orgcrmlabeluser_index", "orgcrmlabeluser(orgid, loginekid, crmuserid, labelno)" },
            { "orgcrmmsg_index", "orgcrmmsg(orgid, loginekid, crmuserid, packid)" },
            { "orgcrmmsgwarn_index", "orgcrmmsgwarn(orgid, loginekid, crmuserid, packid, warntime)" },
            { "orgcrmmsgenclosure_index", "orgcrmmsgenclosure(orgid, loginekid, crmuserid, packid, enclosuremd5)" },
            { "orgcrmmsgreview_index", "orgcrmmsgreview(orgid, loginekid, crmuserid, packid, reviewpackid)" },
            { "diaryrefer_index", "diaryrefer(loginekid, orgid, diaryekid, diaryid, referphone)" },
            { "functionenclosure_index",
                "functionenclosure(orgid, loginekid, functionid, enclosuremd5, functiontype)" },
            { "functype_index", "functype(loginekid, orgid, funtypecode)" },
        };
    }

    // Opens an empty database under a fresh connection name, such as "schema1" in schema1.db. A
    // caller that needs the file itself, to change it behind SQLite's back, passes a pointer and
    // gets its path. The connection stays registered in Qt after the returned handle is gone.
    QSqlDatabase newFile(QString *path = nullptr)
    {
        const QString name = QStringLiteral("schema%1").arg(++m_files);
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(m_dir.filePath(name + ".db"));
        if (path)
            *path = db.databaseName();
        db.open();
        // The files need not survive a power cut, so SQLite is told not to wait for the disk. The
        // tests build many files step by step, and each commit would otherwise cost a sync.
        QSqlQuery(db).exec("PRAGMA synchronous=OFF");
        return db;
    }

    // A file stopped at a version, made by the steps themselves.
    QSqlDatabase fixture(int version)
    {
        // Step n takes a file from version n to n + 1, so the loop stops before the version asked
        // for: fixture(23) runs steps 0 to 22 and leaves step 23 as the next one for the upgrade.
        // No table definitions of old versions are kept in the test; a changed step changes the
        // fixtures too.
        QSqlDatabase db = newFile();
        for (int step = 0; step < version; ++step) {
            // Ends the whole program instead of failing one test: QVERIFY returns without a value
            // and cannot be used in a function that returns a database, and nothing after a
            // half-built fixture would mean anything.
            if (!DatabaseSchema::runStep(db, step))
                qFatal("fixture step %d failed", step);
        }
        return db;
    }

    // For statements that prepare a test and have to succeed; a failure ends the program with the
    // statement and SQLite's message. Queries whose failure is itself a result go through rows()
    // instead.
    static void exec(QSqlDatabase db, const QString &sql)
    {
        QSqlQuery query(db);
        if (!query.exec(sql))
            qFatal("%s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
    }

    // The rows of a query, each as its values joined by "|", rows joined by ";".
    static QString rows(QSqlDatabase db, const QString &sql)
    {
        QSqlQuery query(db);
        // The error becomes the result, so a comparison fails with SQLite's message in its output.
        // The history count test also relies on the "error" prefix to see that a table does not
        // exist yet.
        if (!query.exec(sql))
            return "error: " + query.lastError().text();
        QStringList found;
        while (query.next()) {
            QStringList values;
            // A null is written as "NULL" and an empty text as nothing, which keeps the two apart:
            // "1001||s1" has an empty text in the middle. The separators are not escaped, so test
            // values must not contain "|" or ";". A query without rows gives an empty string.
            for (int i = 0; i < query.record().count(); ++i)
                values << (query.isNull(i) ? QString("NULL") : query.value(i).toString());
            found << values.join('|');
        }
        return found.join(';');
    }

    // Names of the tables or indexes, sorted by SQLite. For these lower-case names that is also
    // the key order of a QMap, so the result can be compared directly with the keys of the
    // expected maps. Indexes that SQLite creates by itself for a constraint have no SQL text and
    // are left out. With nothing found the list is empty rather than holding one empty name.
    static QStringList names(QSqlDatabase db, const QString &type)
    {
        return rows(db, "select name from sqlite_master where type = '" + type + "' and sql is not null order by name")
            .split(';', Qt::SkipEmptyParts);
    }

    static QString columns(QSqlDatabase db, const QString &table)
    {
        QSqlQuery query(db);
        query.exec("PRAGMA table_info(" + table + ")");
        QStringList found;
        while (query.next()) {
            // Newer SQLite spells the standard type names in capitals.
            QString column = query.value("name").toString() + ' ' + query.value("type").toString().toLower();
            // The default comes back as the text of its SQL expression, so a declared default of
            // null is the text "null" and is added, while a column without a default has a real
            // null here and gets nothing.
            if (!query.isNull("dflt_value"))
                column += ' ' + query.value("dflt_value").toString();
            found << column;
        }
        return found.join('|');
    }

    // Gives an index as its table and columns, for example "account(orgid, ekid)". Sorting by
    // seqno keeps the columns in index order, which decides the look-ups the index can serve. An
    // index that does not exist gives "()", so a comparison fails instead of passing by accident.
    static QString indexOn(QSqlDatabase db, const QString &index)
    {
        const QString table = rows(db, "select tbl_name from sqlite_master where name = '" + index + "'");
        QStringList columns = rows(db, "select name from pragma_index_info('" + index + "') order by seqno").split(';');
        return table + '(' + columns.join(", ") + ')';
    }

    // The column name is quoted because UNIQUE is a keyword in SQL. An index missing from that
    // table gives an empty result and so counts as not unique.
    static bool isUnique(QSqlDatabase db, const QString &table, const QString &index)
    {
        return rows(db, "select \"unique\" from pragma_index_list('" + table + "') where name = '" + index + "'")
            == "1";
    }

private slots:
    // Qt Test runs this before the other tests and skips them all if it fails, so none of them has
    // to check the directory again.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // A file SQLite has just created has user_version 0, so the upgrade runs every step from the
    // first one. The result is checked against the hand-written layout, while the next test
    // compares older versions with a file made by the steps.
    void newFileReachesCurrentLayout()
    {
        QSqlDatabase db = newFile();
        QCOMPARE(DatabaseSchema::version(db), 0);
        QVERIFY(DatabaseSchema::upgrade(db));
        QCOMPARE(DatabaseSchema::version(db), int(DatabaseSchema::CurrentVersion));

        const QMap<QString, QString> tables = expectedTables();
        // Guards the expected list itself: a table name entered twice would collapse into one key
        // of the map and pass unnoticed. The names are then compared as whole lists, so a table
        // too many fails just as a missing one does.
        QCOMPARE(tables.size(), 41);
        QCOMPARE(names(db, "table"), tables.keys());
        for (auto it = tables.begin(); it != tables.end(); ++it)
            QCOMPARE(columns(db, it.key()), it.value());

        const QMap<QString, QString> indexes = expectedIndexes();
        QCOMPARE(indexes.size(), 30);
        QCOMPARE(names(db, "index"), indexes.keys());
        for (auto it = indexes.begin(); it != indexes.end(); ++it) {
            QCOMPARE(indexOn(db, it.key()), it.value());
            // The table name is the part before the bracket: "phone(loginekid, ekid, orgid)" gives
            // "phone". The message names the index, since a bare true or false would not tell
            // which turn of the loop failed.
            QVERIFY2(isUnique(db, it.value().section('(', 0, 0), it.key()), qPrintable(it.key()));
        }
    }

    // Every older version reaches the same layout.
    void everyVersionReachesCurrentLayout()
    {
        // The reference is made by running the steps one at a time, the older files by upgrade(),
        // so the test also shows that both ways end in the same layout. Version 0 is left out
        // because the test of a new file covers it. The fixtures hold no rows; the tests below
        // deal with data.
        QSqlDatabase reference = fixture(DatabaseSchema::CurrentVersion);
        for (int version = 1; version < DatabaseSchema::CurrentVersion; ++version) {
            QSqlDatabase db = fixture(version);
            QCOMPARE(DatabaseSchema::version(db), version);
            QVERIFY(DatabaseSchema::upgrade(db));
            QCOMPARE(DatabaseSchema::version(db), int(DatabaseSchema::CurrentVersion));
            for (const QString &table : names(reference, "table"))
                QCOMPARE(columns(db, table), columns(reference, table));
            QCOMPARE(names(db, "index"), names(reference, "index"));
        }
    }

    // Versions at which upgrade() has nothing to do and still reports success. The "newer" row is
    // only right while CurrentVersion stays below 57; once it passes that number, the row needs a
    // higher one.
    void otherVersionsLeftAlone_data()
    {
        QTest::addColumn<int>("version");
        QTest::newRow("current") << int(DatabaseSchema::CurrentVersion);
        QTest::newRow("newer") << 57;
        QTest::newRow("negative") << -4;
    }
    void otherVersionsLeftAlone()
    {
        QFETCH(int, version);
        QSqlDatabase db = newFile();
        // The single foreign table is the witness. The file carries a version number but none of
        // the program's tables, so any step that ran would either fail or leave other tables
        // beside "mine".
        exec(db, "create table mine(id integer)");
        exec(db, QStringLiteral("PRAGMA user_version = %1").arg(version));
        QVERIFY(DatabaseSchema::upgrade(db));
        QCOMPARE(DatabaseSchema::version(db), version);
        QCOMPARE(names(db, "table"), QStringList { "mine" });
    }

    // Rows written at an older version, read back at the current one.
    void rowsKeptThroughUpgrade_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<QStringList>("inserts");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("expected");

        // The inserts name no columns, so they fit only the eleven columns msgrecord has at
        // version 1. The null msgstate must come through as null, although the current table has
        // -1 as its default: defaults are for new rows, not for copied ones. The columns
        // nodesplay, category and sign are new and read 0, and orgid stays null. The name with an
        // apostrophe checks that text is carried over unchanged.
        QTest::newRow("chat records through the msgrecord rebuild")
            << 1
            << QStringList { "insert into msgrecord values(1, '10001', 1, 5, 1, 0, '10002', 'Li''s', 'hi', "
                             "'2016-01-18T10:00:00', null)",
                   "insert into msgrecord values(2, '10001', 2, 6, 0, 1, '10002', 'Li', 'pic', "
                   "'2016-01-18T10:01:00', 1)" }
            << "select id, loginekid, msgtype, msgid, send, read, ekid, name, content, datetime, msgstate, orgid, "
               "nodesplay, category, sign from msgrecord order by id"
            << "1|10001|1|5|1|0|10002|Li's|hi|2016-01-18T10:00:00|NULL|NULL|0|0|0;"
               "2|10001|2|6|0|1|10002|Li|pic|2016-01-18T10:01:00|1|NULL|0|0|0";
        // The ids 4 and 8 leave a gap on purpose: a copy that numbered the rows afresh would give
        // 1 and 2. The new orgid is an empty text here, seen as nothing between two bars, and not
        // null as in msgrecord. The null msgstate is kept again, and atread starts at 1.
        QTest::newRow("circle messages through the circlemsg rebuild")
            << 1
            << QStringList { "insert into circlemsg values(4, '10001', 9, 1, 1, 'c1', '10002', 'hello', "
                             "'2016-01-18T11:00:00', 1)",
                   "insert into circlemsg values(8, '10001', 10, 0, 0, 'c1', '10003', 'bye', "
                   "'2016-01-18T11:05:00', null)" }
            << "select id, msgid, send, read, circleid, ekid, msg, datetime, msgstate, msgtype, orgid, nodisplay, "
               "atread, sign from circlemsg order by id"
            << "4|9|1|1|c1|10002|hello|2016-01-18T11:00:00|1|0||0|1|0;"
               "8|10|0|0|c1|10003|bye|2016-01-18T11:05:00|NULL|0||0|1|0";
        // Selecting every column checks their new order as well. The path '/old/path' is gone,
        // 'Docs' moves from the last place to the one after the share id, and an empty parentid
        // appears before the share id. A folder without a name keeps its null.
        QTest::newRow("folders through the foldershare rebuild")
            << 23
            << QStringList { "insert into foldershare values(3, '10001', '1001', 's1', '/old/path', 1, '10002', "
                             "'Wang', 2, 'Docs')",
                   "insert into foldershare values(5, '10001', '1001', 's2', '/p', 0, '10001', 'Zhang', 1, null)" }
            << "select * from foldershare order by id"
            << "3|10001|1001||s1|Docs|1|10002|Wang|2;5|10001|1001||s2|NULL|0|10001|Zhang|1";
        // The row has no orgid, which the later unique index on phone includes. SQLite treats
        // nulls in a unique index as different from each other, so such rows do not clash over it.
        QTest::newRow("phones through the new unique index")
            << 3 << QStringList { "insert into phone(id, loginekid, ekid, phone) values(1, '1', '2', '138')" }
            << "select id, loginekid, ekid, phone, orgid, version from phone"
            << "1|1|2|138|NULL|0";
        QTest::newRow("cards keep their organisation")
            << 5
            << QStringList { "insert into cardmsg(id, loginekid, msgid, category, orgid, name) "
                             "values(7, '1', 3, 0, '1001', 'Card')" }
            << "select id, name, orgid, deptname from cardmsg"
            << "7|Card|1001|NULL";
        // Two kinds of missing value side by side: nodesplay existed at version 12 and its null is
        // kept, while category is added later and gets its default 0. Code that reads old records
        // therefore has to expect a null in nodesplay.
        QTest::newRow("records before the category column")
            << 12 << QStringList { "insert into msgrecord(id, loginekid, msgid, nodesplay) values(1, '1', 2, null)" }
            << "select id, nodesplay, category, gtekidlist, uuid, sign from msgrecord"
            << "1|NULL|0|NULL|NULL|0";
        // The expected zeros are deliberate: some step from version 42 on deletes the rows of
        // funclist and funcicon. The employee row is there to show that the deletion stops at
        // those two tables.
        QTest::newRow("application list emptied by the last step")
            << 42
            << QStringList { "insert into funclist(id, orgid, loginekid, funcid) values(1, '1001', '1', 4)",
                   "insert into funcicon(id, jpgname) values(1, 'a.jpg')",
                   "insert into emp(id, loginekid, orgid, userid, name) values(2, '1', '1001', 'u1', 'Zhang')" }
            << "select (select count(*) from funclist), (select count(*) from funcicon), "
               "(select name from emp where id = 2)"
            << "0|0|Zhang";
        // The steps cannot tell which account an old comment belongs to, so the new loginekid
        // stays null and the comment itself is kept.
        QTest::newRow("diary comments from before the account column")
            << 43
            << QStringList { "insert into diaryrefer(id, orgid, diaryekid, diaryid, referphone, refercontent) "
                             "values(3, '1001', '10002', 9, '138', 'good')" }
            << "select id, orgid, diaryekid, diaryid, referphone, refercontent, loginekid from diaryrefer"
            << "3|1001|10002|9|138|good|NULL";
        // Only a file attached here and waiting for its upload keeps its path as the local file;
        // the path of an attachment from elsewhere (merged, or another account's) is not one.
        QTest::newRow("customer attachments before the local file column")
            << 44
            << QStringList { "insert into orgcrmmsgenclosure(id, loginekid, ekid, packid, enclosuremd5, "
                             "enclosurepath, createtype, enclosureloadstatus) values"
                             "(1, '10001', '10001', 'p', 'm1', 'file:///home/a/mine.txt', -1, 1),"
                             "(2, '10001', '10001', 'p', 'm2', 'file:///home/a/merged.txt', 0, 1),"
                             "(3, '10001', '10002', 'p', 'm3', 'file:///home/b/theirs.txt', -1, 1),"
                             "(4, '10001', '10001', 'p', 'm4', 'file:///home/a/sent.txt', -1, 0),"
                             "(5, '10001', '10001', 'p', 'm5', 'http://node/x', -1, 1)" }
            << "select id, localfile from orgcrmmsgenclosure order by id"
            << "1|file:///home/a/mine.txt;2|NULL;3|NULL;4|NULL;5|NULL";
        // Transfer records from before keep everything; their share folder is not known (null), so
        // none of them is taken for an upload into the top of the space.
        QTest::newRow("transfer records before the share folder column")
            << 45
            << QStringList { "insert into filesharemsg(id, loginekid, orgid, filename, filepath, filestate, "
                             "shareuser, filesharetype) values"
                             "(1, '10001', '1001', 'a.txt', 'file:///home/a/a.txt', 5, '', 5),"
                             "(2, '10001', '1001', 'b.txt', 'file:///home/a/b.txt', 0, '', 1)" }
            << "select id, filename, filepath, filestate, shareuser, filesharetype, category, sharepath is null "
               "from filesharemsg order by id"
            << "1|a.txt|file:///home/a/a.txt|5||5|1|1;2|b.txt|file:///home/a/b.txt|0||1|1|1";
    }
    // The inserts are written for the layout of the starting version, the query for the current
    // one. An insert that no longer fits its version ends the program in exec(), so it cannot be
    // mistaken for rows lost in the upgrade.
    void rowsKeptThroughUpgrade()
    {
        QFETCH(int, version);
        QFETCH(QStringList, inserts);
        QFETCH(QString, query);
        QFETCH(QString, expected);
        QSqlDatabase db = fixture(version);
        for (const QString &insert : inserts)
            exec(db, insert);
        QVERIFY(DatabaseSchema::upgrade(db));
        QCOMPARE(DatabaseSchema::version(db), int(DatabaseSchema::CurrentVersion));
        QCOMPARE(rows(db, query), expected);
    }

    // An index whose rows are not unique is passed over; the upgrade still finishes.
    void duplicatesDoNotStopUpgrade()
    {
        // The two rows agree in account and message id, and that is enough to keep filemsg_index
        // from being built in step 1. The presence of cardmsg_index and the new version number
        // show that the rest of the step was kept. The missing index is checked right after this
        // step only; at the end of the upgrade just the two rows are compared, and both must still
        // be there.
        QSqlDatabase db = fixture(1);
        exec(db, "insert into filemsg(id, loginekid, msgid) values(1, '1', 5)");
        exec(db, "insert into filemsg(id, loginekid, msgid) values(2, '1', 5)");
        QVERIFY(DatabaseSchema::runStep(db, 1));
        QCOMPARE(DatabaseSchema::version(db), 2);
        QVERIFY(!names(db, "index").contains("filemsg_index"));
        QVERIFY(names(db, "index").contains("cardmsg_index"));
        QVERIFY(DatabaseSchema::upgrade(db));
        QCOMPARE(DatabaseSchema::version(db), int(DatabaseSchema::CurrentVersion));
        QCOMPARE(rows(db, "select id, category, imagetype from filemsg order by id"), QString("1|0|0;2|0|0"));
    }

    // A column an interrupted earlier run already added does not stop the step.
    void columnAlreadyThere()
    {
        // At version 2 emp has no address column yet, and the steps add it later. The final
        // comparison includes the column order, so the column added by hand must also end up where
        // the steps would have put it, directly after "extra".
        QSqlDatabase db = fixture(2);
        exec(db, "alter table emp add column address text");
        QVERIFY(DatabaseSchema::upgrade(db));
        QCOMPARE(DatabaseSchema::version(db), int(DatabaseSchema::CurrentVersion));
        QCOMPARE(columns(db, "emp"), expectedTables().value("emp"));
    }

    // A step that fails is undone whole: the version stays, no table is lost or half rebuilt.
    void failedStepKeepsVersion_data()
    {
        // Each row sets an obstacle at the starting version and carries the statement that removes
        // it. The first two fields of the query have to be values that survive the upgrade,
        // because the test compares those two again at the end; later fields may describe the
        // state of the undone step.
        QTest::addColumn<int>("version");
        QTest::addColumn<QStringList>("prepare");
        QTest::addColumn<QString>("remedy");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("expected");
        // The extra column on msgrecord makes the step fail, and the query looks for traces of it.
        // No table with a name starting with "old" is left behind, circlemsg still has its ten
        // columns from version 1, and fileshare has not been created. The circlemsg row shows that
        // a second table of the file is untouched as well. The remedy needs an SQLite that can
        // drop a column.
        QTest::newRow("chat record copy fails")
            << 1
            << QStringList { "insert into msgrecord values(1, '1', 1, 5, 1, 0, '2', 'n', 'kept', 't', 1)",
                   "insert into circlemsg values(1, '1', 9, 1, 1, 'c', '2', 'also kept', 't', 1)",
                   "alter table msgrecord add column extra text" }
            << "alter table msgrecord drop column extra"
            << "select (select content from msgrecord), (select msg from circlemsg), "
               "(select count(*) from sqlite_master where name like 'old%'), "
               "(select count(*) from pragma_table_info('circlemsg')), "
               "(select count(*) from sqlite_master where name = 'fileshare')"
            << "kept|also kept|0|10|0";
        // The name oldfoldershare is already taken, so the step cannot move the old table aside.
        // The old and the new layout both have ten columns; it is the unchanged version number
        // that shows the step did not count as done.
        QTest::newRow("folder rename fails")
            << 23
            << QStringList { "insert into foldershare values(3, '1', '1001', 's1', '/p', 1, '2', 'Wang', 2, 'Docs')",
                   "create table oldfoldershare(id integer)" }
            << "drop table oldfoldershare"
            << "select shareid, foldername, (select count(*) from pragma_table_info('foldershare')) from foldershare"
            << "s1|Docs|10";
    }
    void failedStepKeepsVersion()
    {
        QFETCH(int, version);
        QFETCH(QStringList, prepare);
        QFETCH(QString, remedy);
        QFETCH(QString, query);
        QFETCH(QString, expected);
        QSqlDatabase db = fixture(version);
        for (const QString &statement : prepare)
            exec(db, statement);
        // The upgrade has to report the failure and leave the version where it was, because the
        // version decides at which step the next start continues. A higher number would skip the
        // failed step for good.
        QVERIFY(!DatabaseSchema::upgrade(db));
        QCOMPARE(DatabaseSchema::version(db), version);
        QCOMPARE(rows(db, query), expected);
        // Once the obstacle is gone a later start finishes the upgrade, rows and all.
        exec(db, remedy);
        QVERIFY(DatabaseSchema::upgrade(db));
        QCOMPARE(DatabaseSchema::version(db), int(DatabaseSchema::CurrentVersion));
        // Only the first two fields are compared, "kept|also kept" in the first case. The others
        // describe the old layout and change once the step succeeds: circlemsg gains columns and
        // fileshare exists.
        QCOMPARE(rows(db, query).section('|', 0, 1), expected.section('|', 0, 1));
    }

    // A file without the history counts gets them once, from its records; a missing part builds
    // them again.
    void historyCountsBuiltOnceFromTheRecords()
    {
        QSqlDatabase db = fixture(DatabaseSchema::CurrentVersion);
        const QString columns = "insert into msgrecord(loginekid, orgid, ekid, category, msgstate, nodesplay) values ";
        // Seven of the records share account 10001, organisation 1001 and contact 20002, and
        // differ in category, msgstate and nodesplay; four of them count. A null nodesplay is
        // among the values tried. The 1002 record gets a total of its own, and the last record,
        // without an organisation, appears in no total.
        exec(db, columns + "('10001', '1001', '20002', 0, 1, 0), ('10001', '1001', '20002', 0, 1, 0), "
                           "('10001', '1001', '20002', 0, 1, null), ('10001', '1001', '20002', 0, 1, 1), "
                           "('10001', '1001', '20002', 0, 1, 2), ('10001', '1001', '20002', 0, -1, 0), "
                           "('10001', '1001', '20002', 2, 1, 0), ('10001', '1002', '20002', 0, 1, 0), "
                           "('10001', '1001', '30003', 0, 1, 0), ('10001', null, '30003', 0, 1, 0)");
        const QString kept = "select loginekid, orgid, ekid, total from msgrecord_history_count order by orgid, ekid";
        // The numbered steps do not create the count table, so a file at the current version still
        // lacks it. ensureHistoryCounts() has to be called on its own after the upgrade.
        QVERIFY(rows(db, kept).startsWith("error"));
        QVERIFY(DatabaseSchema::ensureHistoryCounts(db));
        const QString built = "10001|1001|20002|4;10001|1001|30003|1;10001|1002|20002|1";
        QCOMPARE(rows(db, kept), built);
        // Built once: a second opening keeps what is there.
        exec(db, "update msgrecord_history_count set total = 9 where ekid = '30003'");
        QVERIFY(DatabaseSchema::ensureHistoryCounts(db));
        QCOMPARE(rows(db, kept), QString(built).replace("30003|1", "30003|9"));
        // Without one of its triggers the counts could have missed changes, so the totals in the
        // table are no longer taken over. The call counts from the records again, and the marker 9
        // gives way to the real 1.
        exec(db, "drop trigger msgrecord_history_count_update");
        QVERIFY(DatabaseSchema::ensureHistoryCounts(db));
        QCOMPARE(rows(db, kept), built);
        // Shows that the rebuilt trigger works: hiding the record lowers its total from 1 to 0
        // with no further call. The row stays in the table with 0 and is not deleted.
        exec(db, "update msgrecord set nodesplay = 2 where ekid = '30003'");
        QCOMPARE(rows(db, kept), QString(built).replace("30003|1", "30003|0"));
    }

    // A file of an older version gets the conversation list's look-up indexes over the records it
    // holds when it opens: the unread index holds the unread records alone, and the list's look-ups
    // answer through them as a walk of the table does.
    void lookupIndexesBuiltOverOlderRecords_data()
    {
        QTest::addColumn<int>("version");
        QTest::newRow("before the category column") << 12;
        QTest::newRow("before the account of diary comments") << 43;
    }

    // Checks the look-up indexes in two ways: the queries must give the same answer with the
    // indexes and without them, and the answers must also be the ones worked out by hand from the
    // seven records. The first check alone would pass if both forms of a query failed alike.
    void lookupIndexesBuiltOverOlderRecords()
    {
        QFETCH(int, version);
        QSqlDatabase db = fixture(version);
        // The column list leaves out category, which does not exist at version 12, so the same
        // insert works for both starting versions. The upgrade gives these records category 0.
        const QString columns = "insert into msgrecord(id, loginekid, orgid, ekid, read, datetime, content, nodesplay) "
                                "values ";
        // The records are built around the edge cases: 2 and 3 have the same time, so the id has
        // to decide; 3 has a null nodesplay; 5 is the latest of its conversation but deleted; 6
        // belongs to a contact with nothing unread; 7 has the same contact in another
        // organisation.
        exec(db, columns + "(1, '10001', '1001', '20002', 1, '2016-01-18T10:00:00', 'old', 0), "
                           "(2, '10001', '1001', '20002', 0, '2016-01-18T10:01:00', 'unread', 0), "
                           "(3, '10001', '1001', '20002', 0, '2016-01-18T10:01:00', 'unread too', null), "
                           "(4, '10001', '1001', '20002', 1, '2016-01-18T10:02:00', 'newest', 0), "
                           "(5, '10001', '1001', '20002', 0, '2016-01-18T10:03:00', 'deleted', 2), "
                           "(6, '10001', '1001', '30003', 1, '2016-01-18T09:00:00', 'all read', 0), "
                           "(7, '10001', '1002', '20002', 0, '2016-01-18T11:00:00', 'other organisation', 0)");
        QVERIFY(DatabaseSchema::upgrade(db));
        // The upgrade has to come first: the unread index contains category, a column the version
        // 12 file only gets through the steps.
        QVERIFY(DatabaseSchema::ensureLookupIndexes(db));
        QCOMPARE(indexOn(db, "msgrecord_latest_index"), QString("msgrecord(loginekid, orgid, ekid, datetime, id)"));
        QCOMPARE(indexOn(db, "msgrecord_unread_index"),
            QString("msgrecord(loginekid, orgid, ekid, datetime, id, category, read)"));
        // INDEXED BY makes SQLite refuse the query if it cannot use that index, and rows() would
        // then return the error text instead of 4. The four are records 2, 3, 5 and 7: the deleted
        // one is in the index too, because the index goes by read and not by nodesplay.
        QCOMPARE(rows(db, "select count(*) from msgrecord indexed by msgrecord_unread_index where read = 0 "
                          "and loginekid = '10001' and orgid >= ''"),
            QString("4"));
        // The first placeholder takes an index hint, the second an extra condition ending in
        // "and", the third the contact. The ifnull calls are needed because a comparison with null
        // is never true: without them record 3, whose nodesplay is null, would drop out.
        const QString newest = " from msgrecord %1 where loginekid = '10001' and orgid = '1001' and %2 "
                               "ifnull(nodesplay, 0) != 2 and ifnull(category, 0) != 2 and ekid = '%3' "
                               "order by datetime desc, id desc limit 1";
        // The plus sign before category changes no value but keeps SQLite from choosing an index
        // by that condition, so the choice rests on the account, contact and organisation.
        const QString unreadCount = "select count(*) from msgrecord %1 where loginekid = '10001' and read = 0 and "
                                    "ekid = '%2' and orgid = '1001' and +category = 0";
        for (const QString ekid : { "20002", "30003" }) {
            for (const QString unread : { "", "read = 0 and" }) {
                const QString sql = "select id, content" + newest;
                // "not indexed" forbids SQLite the use of any index, so the second query walks the
                // table and serves as the reference. An empty hint leaves the choice to SQLite.
                QCOMPARE(rows(db, sql.arg("", unread, ekid)), rows(db, sql.arg("not indexed", unread, ekid)));
            }
            QCOMPARE(rows(db, unreadCount.arg("", ekid)), rows(db, unreadCount.arg("not indexed", ekid)));
        }
        // Record 5 is later, at 10:03, but its nodesplay is 2, so record 4 from 10:02 is the
        // newest one shown.
        QCOMPARE(rows(db, "select id, content" + newest.arg("", "", "20002")), QString("4|newest"));
        // Records 2 and 3 are both unread at 10:01, and the higher id wins. The index ends its
        // sort key with datetime and id so that it can deliver this order.
        QCOMPARE(rows(db, "select id, content" + newest.arg("", "read = 0 and", "20002")), QString("3|unread too"));
        QCOMPARE(rows(db, "select id" + newest.arg("", "read = 0 and", "30003")), QString());
        // Three, not two: records 2, 3 and 5. This count does not look at nodesplay, so the
        // deleted unread record is included, unlike in the query for the newest one. Record 7
        // belongs to another organisation.
        QCOMPARE(rows(db, unreadCount.arg("", "20002")), QString("3"));
        // A record read leaves the unread index.
        exec(db, "update msgrecord set read = 1 where id = 3");
        // With record 3 read, record 2 of the same time takes its place. The update reached the
        // index without another call to ensureLookupIndexes(), as SQLite keeps an index in step
        // with its table.
        QCOMPARE(rows(db, "select id" + newest.arg("", "read = 0 and", "20002")), QString("2"));
    }

    // A file whose version cannot be read is not taken for a new one.
    void unreadableVersionStops()
    {
        QString path;
        {
            // Only the path is wanted from this connection. It is closed before the file is
            // overwritten, so that SQLite has no handle on the file or cached pages of it while
            // its content changes.
            QSqlDatabase db = newFile(&path);
            db.close();
        }
        QFile garbage(path);
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        const QByteArray bytes(4096, 'x');
        garbage.write(bytes);
        garbage.close();
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "garbage");
        db.setDatabaseName(path);
        // Opening succeeds even on this content, because SQLite reads the file only when the first
        // statement needs it. The failure therefore has to be noticed when the version is read.
        QVERIFY(db.open());
        // Starts as true so that the check below passes only if version() itself sets it to false.
        // The returned number alone would not do: 0 is also the version of a new file, and an
        // upgrade that trusted it would start creating tables.
        bool ok = true;
        DatabaseSchema::version(db, &ok);
        QVERIFY(!ok);
        QVERIFY(!DatabaseSchema::upgrade(db));
        // The content is read again from the disk and must be the same 4096 bytes: refusing the
        // upgrade also means writing nothing, so a damaged file stays as it was found.
        QVERIFY(garbage.open(QIODevice::ReadOnly));
        QCOMPARE(garbage.readAll(), bytes);
    }
};

EK_TEST_GUILESS_MAIN(TestDatabaseSchema)
#include "tst_databaseschema.moc"
