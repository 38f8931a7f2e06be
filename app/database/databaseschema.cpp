/*
 * Brings a SQLite database from the version stored in its user_version up to CurrentVersion, and
 * adds look-up indexes and per-conversation message counts beside the numbered steps. upgrade()
 * reads the version and hands each number in turn to runStep(), which takes that step's SQL from
 * stepStatements() and runs it in one transaction together with the new version number. Statements
 * that may meet their own earlier result run under a savepoint, so one of them can be passed over
 * without losing the step. The two ensure functions are not called by upgrade(); they need
 * msgrecord columns that the steps add, so they belong after it. Writes to the database take the
 * shared writer mutex first and SQLite's own lock second.
 */
#include "databaseschema.h"

#include "eklog.h"
#include "sqlconnections.h"

#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>

#include <iterator>

namespace {

// The module name every log line of this file carries; it differs from the class name, so search
// the log for this one.
const QString LogModule = QStringLiteral("CDatabase");

// A table's name and the text between the parentheses of its create statement. An entry describes
// the table as its step first makes it. A column added here later would reach new databases only,
// because existing ones do not run that step again, so a new column needs a step of its own.
struct TableLayout
{
    // Compared byte for byte in createTable(), so the spelling and case in the steps must match.
    const char *name;
    // Goes into the SQL as it stands, without quoting; it starts with the id column from EK_ID.
    const char *columns;
};

// A macro rather than a constant, so that the compiler joins it to the column literals that
// follow. It ends in a comma, so at least one more column must come after it. An "integer primary
// key" is SQLite's row id itself: an insert that leaves id out, or gives null for it, gets a
// number from SQLite.
#define EK_ID "id integer primary key not null, "

// The columns each table is created with; later columns come with the steps that add them.
const TableLayout CreatedLayouts[] = {
    { "contact",
        EK_ID "loginekid text, name text, sex text default '0', post text, company text, address text, tel text, "
              "email text, notes text, profession text default '0', homepage text, fax text, age text, nickname text, "
              "self bool default 0" },
    { "phone",
        EK_ID "loginekid text, contactid int, ekid text default '', phone text, userpic text default '', "
              "lastgetdate text default '', self bool default 0" },
    { "msgrecord",
        EK_ID "loginekid text, msgtype int, msgid int, send bool, read bool, ekid text, name text, content text, "
              "datetime text, msgstate int" },
    { "cardmsg",
        EK_ID "loginekid text, msgid int, ekid text, phone text, name text, sex text, post text, company text, "
              "address text, tel text, email text, notes text, profession text, homepage text, fax text, age text, "
              "nickname text" },
    { "filemsg",
        EK_ID "loginekid text, msgid int, filepath text, localname text, createdate text, suffix text, "
              "totalsize text, donesize text, filestate int default -1, progress double default 0, "
              "second int default 0" },
    { "mapmsg", EK_ID "loginekid text, msgid int, address text, latitude text, longitude text" },
    { "enterprise",
        EK_ID "loginekid text, orgid text, shortname text, name text, version int, password text, "
              "lastdate double default 0.0, extra text" },
    { "dept",
        EK_ID "loginekid text, orgid text, parentno text, deptno text, name text, usercount int, "
              "lastdate double default 0.0, extra text" },
    { "emp",
        EK_ID "loginekid text, orgid text, deptno text, userid text, usertype int, ekid text, name text, phone text, "
              "tel text, post text, extra text" },
    { "diary",
        EK_ID "loginekid text, orgid text, diaryid int, phone text, createdate double default 0.0, "
              "lastdate double default 0.0, msgtype int, caption text, content text, status bool, selfrefer bool, "
              "refercount int, refer text, userlist text, datasrc int" },
    { "plan",
        EK_ID "loginekid text, orgid text, planid int, plantype int, createekid text, createdate double default 0.0, "
              "lastdate double default 0.0, startdate double default 0.0, enddate double default 0.0, caption text, "
              "content text, srclist text, userlist text, referlist text, extra text, datasrc int, "
              "completionrate int, editstatus int, referstatus int" },
    { "note",
        EK_ID "loginekid text, msgid int, msgtype int, createdate double default 0.0, lastdate double default 0.0, "
              "caption text, content text, extra text" },
    { "schedule",
        EK_ID "loginekid text, orgid text, msgid int, createekid text, createdate double default 0.0, "
              "lastdate double default 0.0, startdate double default 0.0, enddate double default 0.0, caption text, "
              "content text, srclist text, userlist text, extra text, editstatus int, important int, warn1 bool, "
              "warn2 bool, warn3 bool" },
    { "notification",
        EK_ID "loginekid text, orgid text, msgid int, msgtype int, ekid text, msg text, userlist text, send bool, "
              "msgstate int, datetime text" },
    { "circle",
        EK_ID "loginekid text, orgid text default '', circleid text, circlename text, createekid text, "
              "creater text, createtime double, circletype int, circleproperty int, circleprofile text, "
              "usertype int, usercount int, version int, flag int" },
    { "circleuser", EK_ID "loginekid text, circleid text, userekid text, username text, usertype int" },
    { "circlemsg",
        EK_ID "loginekid text, msgid int, send bool, read bool, circleid text, ekid text, msg text, datetime text, "
              "msgstate int" },
    { "authmsg",
        EK_ID "loginekid text, type int, ekid text, circleid text, authinfo text, extrainfo text, read bool, "
              "senddate text, authstate integer" },
    { "account", EK_ID "orgid text, userid text, ekid text, password text, autologin bool" },
    { "funclist",
        EK_ID "orgid text, loginekid text, caption text, datetime double, editmode int, editurl text, functype int, "
              "funcid int, istatus int, itype int, jpgname text, memo text, mode int, parameter text, prnno int, "
              "requesttype int, showorder int, url text" },
    { "funcicon", EK_ID "jpgname text, type int, color text" },
    { "fileshare",
        EK_ID "loginekid text, orgid text, shareid int, roomid text, md5 text, filesize int, filename text, "
              "suffix text, createdate text, editdate text, sharedate text, category int default 0" },
    { "userpic",
        EK_ID "orgid text, ekid text, userpic text default '', lastdate text default '', version int default 1" },
    { "crmdept",
        EK_ID "loginekid text, orgid text, parentno text default '', deptno text, name text, deptcount int, "
              "usercount int, editdate text, orderno int, available int default 0" },
    { "crmemp",
        EK_ID "loginekid text, orgid text, deptno text, userid text, ekid int, usertype int, name text, phone text, "
              "tel text, job text, orderno int, address text, email text, company text, pictype int, picname text, "
              "editdate text, available int default 0" },
    { "filesharemsg",
        EK_ID "loginekid text, orgid text, filename text, suffix text, fileremotename text, filepath text, "
              "editdate text, totalsize text, filestate int, shareuser text, filesharetype int, "
              "category int default 1" },
    { "orgcrmuser",
        EK_ID "orgid text, loginekid text, createekid text, crmuserekid text, crmuserid text, crmusername text, "
              "job text, company text, phone text, tel text, email text, address text, remark text, gender text, "
              "qq text, notes text, picpath text, pictype int, orderid int, usertype int, createdate text, "
              "editdate text, picname text, syspic text, issyspic int, createtype int default -1" },
    { "orgcrmshareuser",
        EK_ID "orgid text, loginekid text, shareekid text, crmuserid text, sharetype int, createtype int default -1" },
    { "orgcrmlabel",
        EK_ID "orgid text, loginekid text, labelno text, labelname text, orderid int, createdate text, "
              "editdate text, createtype int default -1" },
    { "orgcrmlabeluser",
        EK_ID "orgid text, loginekid text, crmuserid text, labelno text, labelname text, editdate text, "
              "orderid int, createtype int default -1" },
    { "orgcrmmsg",
        EK_ID "orgid text, loginekid text, ekid text, crmuserid text, packid int, msgcontent text, createdate text, "
              "editdate text, runtime text, address text, longitude double, latitude double, asl double, "
              "iswarn int, warncount int default 0, enclosurecount int default 0, reviewcount int default 0, "
              "createtype int default -1" },
    { "orgcrmmsgwarn",
        EK_ID "orgid text, loginekid text, ekid text, crmuserid text, packid text, warntime text, warnmsg text, "
              "createtype int default -1" },
    { "orgcrmmsgenclosure",
        EK_ID "orgid text, loginekid text, ekid text, crmuserid text, packid text, enclosureid text, "
              "enclosuretype int, enclosurename text, createdate text, enclosurepath text, enclosuremd5 text, "
              "createtype int default -1" },
    { "orgcrmmsgreview",
        EK_ID "orgid text, loginekid text, crmuserid text, packid text, reviewpackid text, reviewekid text, "
              "msgcontent text, createdate text, editdate text, createtype int default -1" },
    { "calendar",
        EK_ID "loginekid text, orgid text, msgid text, createekid text, createdate double default 0.0, "
              "lastdate double default 0.0, startdate double default 0.0, enddate double default 0.0, "
              "content text, sharetype int, sharelist text, extra text, editstatus int, important int, warn text" },
    { "systemnotification",
        EK_ID "orgid text, loginekid text, read int, category int, createekid text, objectid text, content text, "
              "edittype int, usertype int, createdate text, editdate text, startdate text, enddate text" },
    { "workinformation",
        EK_ID "orgid text, loginekid text, type int, msgid text, userid text, refer text, completionrate double, "
              "referdate double, isdiary int, extra text" },
    { "diaryrefer",
        EK_ID "orgid text, diaryekid text, diaryid int, referphone text, refercontent text, referdate double, "
              "extra text, createtype int default -1" },
    { "functionenclosure",
        EK_ID "orgid text, loginekid text, functionid text, functiontype int, enclosuretype int, "
              "enclosurename text, enclosurepath text, enclosuremd5 text, createdate text, suffix text, "
              "enclosuresize text, upload int, extra text" },
    { "functype", EK_ID "orgid text, loginekid text, funtypecode int, funtypename text, funtypeorder int" },
};

// Layouts spelled out by the steps that rebuild a table, and the first layout of foldershare.
const char RebuiltMsgRecord[] = EK_ID "loginekid text, msgtype int, msgid int, send bool, read bool, ekid text, "
                                      "name text, content text, datetime text, msgstate int default -1";
// Has msgtype and orgid, which the first circlemsg lacks. The copy in stepOne() therefore names
// its columns, and the old rows take the defaults 0 and '' for these two. The rebuilt msgrecord
// keeps the old columns in the old order, which is what allows "select *" there.
const char RebuiltCircleMsg[] = EK_ID "loginekid text, msgid int, send bool, read bool, circleid text, ekid text, "
                                      "msg text, datetime text, msgstate int default -1, msgtype int default 0, "
                                      "orgid text default ''";
// Used by step 20 only. foldername joins it in step 21, and step 23 replaces the whole table.
const char FirstFolderShare[] = EK_ID "loginekid text, orgid text, shareid text, sharepath text, sharetype int, "
                                      "shareekid text, user text, category int default 1";
// Against the first layout this adds parentid and foldername and has no sharepath, so the paths
// stored until then are not carried over by step 23.
const char FinalFolderShare[] = EK_ID "loginekid text, orgid text, parentid text default '', shareid text, "
                                      "foldername text, sharetype int, shareekid text, user text, "
                                      "category int default 1";
#undef EK_ID

// "if not exists" leaves a table that is already there as it is, whatever its columns. A step that
// wants a new layout under an old name has to rename the old table away first, or this statement
// succeeds and changes nothing.
QString createTable(const QString &name, const char *columns)
{
    return QStringLiteral("create table if not exists %1(%2)").arg(name, QLatin1String(columns));
}

// Builds the create statement from the table's entry in CreatedLayouts, found by a linear search.
QString createTable(const char *name)
{
    for (const TableLayout &layout : CreatedLayouts) {
        if (qstrcmp(layout.name, name) == 0)
            return createTable(QLatin1String(name), layout.columns);
    }
    // A name without an entry gives an empty statement. QSqlQuery refuses to run that, so the step
    // fails and is rolled back instead of quietly going on without the table.
    return QString();
}

// For steps that only create tables and add no index; the statements keep the order of the names.
QStringList createTables(std::initializer_list<const char *> names)
{
    QStringList statements;
    for (const char *name : names)
        statements << createTable(name);
    return statements;
}

// Starts an empty database. phone, filemsg, cardmsg and mapmsg get their unique indexes in step 1,
// once their further columns exist. The index statements have no "if not exists": when the index
// is already there they fail, and runStatement() passes over the failure.
QStringList stepZero()
{
    return {
        createTable("contact"),
        createTable("phone"),
        createTable("msgrecord"),
        createTable("cardmsg"),
        createTable("filemsg"),
        createTable("mapmsg"),
        createTable("enterprise"),
        "create unique index enterprise_index on enterprise(loginekid, orgid)",
        createTable("dept"),
        "create unique index dept_index on dept(loginekid, orgid, deptno)",
        createTable("emp"),
        "create unique index emp_index on emp(loginekid, orgid, userid)",
        createTable("diary"),
        "create unique index diary_index on diary(loginekid, orgid, diaryid, datasrc)",
        createTable("plan"),
        "create unique index plan_index on plan(loginekid, orgid, planid, datasrc)",
        createTable("note"),
        "create unique index note_index on note(loginekid, msgid)",
        createTable("schedule"),
        "create unique index schedule_index on schedule(loginekid, orgid, msgid)",
        createTable("notification"),
        createTable("circle"),
        createTable("circleuser"),
        createTable("circlemsg"),
        createTable("authmsg"),
        createTable("account"),
        "create unique index account_index on account(orgid, ekid)",
        createTable("funclist"),
        "create unique index funclist_index on funclist(orgid, loginekid, funcid)",
        createTable("funcicon"),
        "create unique index funcicon_index on funcicon(jpgname)",
    };
}

// The order matters in three places. The category columns come before the indexes that name them.
// diary_index is dropped before its name is used again with phone in the key. msgrecord and
// circlemsg are renamed, created anew, filled and only then is the old table dropped, because
// SQLite's "alter table" cannot give the existing msgstate column its new default of -1. Rows are
// copied with their ids, so whatever refers to a record by id still finds it.
QStringList stepOne()
{
    return {
        "alter table filemsg add column category int default 0",
        "alter table cardmsg add column category int default 0",
        "alter table mapmsg add column category int default 0",
        "create unique index filemsg_index on filemsg(loginekid, msgid, category)",
        "create unique index cardmsg_index on cardmsg(loginekid, msgid, category)",
        "create unique index mapmsg_index on mapmsg(loginekid, msgid, category)",
        "drop index if exists diary_index",
        "create unique index diary_index on diary(loginekid, orgid, diaryid, phone, datasrc)",
        "alter table phone add column version int default 0",
        "create unique index phone_index on phone(loginekid, ekid)",
        createTable("fileshare"),
        "create unique index fileshare_index on fileshare(loginekid, orgid, shareid, roomid)",
        "alter table msgrecord rename to oldmsgrecord",
        createTable(QStringLiteral("msgrecord"), RebuiltMsgRecord),
        "insert into msgrecord select * from oldmsgrecord",
        "drop table oldmsgrecord",
        "alter table circlemsg rename to oldcirclemsg",
        createTable(QStringLiteral("circlemsg"), RebuiltCircleMsg),
        "insert into circlemsg(id, loginekid, msgid, send, read, circleid, ekid, msg, datetime, msgstate) "
        "select id, loginekid, msgid, send, read, circleid, ekid, msg, datetime, msgstate from oldcirclemsg",
        "drop table oldcirclemsg",
    };
}

// Rebuilds foldershare to drop sharepath and add parentid, which is '' for the copied rows. An
// index follows its table through a rename, so foldershare_index still belongs to oldfoldershare
// until that table is dropped, and its name is free only afterwards. With parentid in the new key,
// the same shareid may stand once under each parent. The copy reads foldername, so step 21 must
// have run before.
QStringList stepTwentyThree()
{
    return {
        "alter table foldershare rename to oldfoldershare",
        createTable(QStringLiteral("foldershare"), FinalFolderShare),
        "insert into foldershare(id, loginekid, orgid, shareid, foldername, sharetype, shareekid, user, category) "
        "select id, loginekid, orgid, shareid, foldername, sharetype, shareekid, user, category from oldfoldershare",
        "drop table oldfoldershare",
        "drop index if exists  foldershare_index",
        "create unique index foldershare_index on foldershare(loginekid, orgid, parentid, shareid)",
    };
}

// Creates the eight orgcrm tables. Each unique index begins with orgid and loginekid, so the same
// customer or message may be stored once for each account and organisation. For attachments the
// content decides: two rows with the same enclosuremd5 under one packid collide, even when their
// names differ.
QStringList stepTwentySix()
{
    return {
        createTable("orgcrmuser"),
        "create unique index orgcrmuser_index on orgcrmuser(orgid, loginekid, createekid, crmuserid)",
        createTable("orgcrmshareuser"),
        "create unique index orgcrmshareuser_index on orgcrmshareuser(orgid, loginekid, shareekid, crmuserid)",
        createTable("orgcrmlabel"),
        "create unique index orgcrmlabel_index on orgcrmlabel(orgid, loginekid, labelno)",
        createTable("orgcrmlabeluser"),
        "create unique index orgcrmlabeluser_index on orgcrmlabeluser(orgid, loginekid, crmuserid, labelno)",
        createTable("orgcrmmsg"),
        "create unique index orgcrmmsg_index on orgcrmmsg(orgid, loginekid, crmuserid, packid)",
        createTable("orgcrmmsgwarn"),
        "create unique index orgcrmmsgwarn_index on orgcrmmsgwarn(orgid, loginekid, crmuserid, packid, warntime)",
        createTable("orgcrmmsgenclosure"),
        "create unique index orgcrmmsgenclosure_index on orgcrmmsgenclosure(orgid, loginekid, crmuserid, packid, "
        "enclosuremd5)",
        createTable("orgcrmmsgreview"),
        "create unique index orgcrmmsgreview_index on orgcrmmsgreview(orgid, loginekid, crmuserid, packid, "
        "reviewpackid)",
    };
}

// Moves the diary's key from diaryid and phone to dailylogid, so the column has to be added before
// the index is made. Existing rows have a null dailylogid, and SQLite treats nulls in a unique
// index as different from each other, so those rows do not collide.
QStringList stepThirtySeven()
{
    return {
        createTable("functionenclosure"),
        "create unique index functionenclosure_index on functionenclosure(orgid, loginekid, functionid, "
        "enclosuremd5, functiontype)",
        "alter table diary add column dailylogid text",
        "alter table diary add column dailylogtype int",
        "alter table diary add column longitude double",
        "alter table diary add column latitude double",
        "alter table diary add column hight double",
        "alter table diary add column addr text",
        "alter table diary add column edittype int",
        "alter table diary add column unupload int",
        "drop index if exists diary_index",
        "create unique index diary_index on diary(loginekid, orgid, dailylogid, datasrc)",
    };
}

// What an earlier, interrupted run of a step may have left: a column or an index that is already
// there. An index over rows that are not unique cannot be made either; the table works without it.
bool mayFail(const QString &statement, const QSqlError &error)
{
    // Accepted whatever the error says, while a new column is excused only when it exists already:
    // "alter table ... add column" on a missing table still fails the step. Both tests look at the
    // exact lower-case wording, so a new step must spell these statements the same way to be
    // covered.
    if (statement.startsWith(QLatin1String("create unique index")))
        return true;
    return statement.contains(QLatin1String(" add column "))
        && error.text().contains(QLatin1String("duplicate column name"));
}

// Runs one statement whose rows, if any, are not wanted. The query ends with the call, so no open
// statement is left to stand in the way of a following COMMIT or ROLLBACK.
bool run(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    return query.exec(sql);
}

// A statement that may fail runs under a savepoint, so its failure undoes only itself.
bool runStatement(QSqlDatabase &db, const QString &statement, int step)
{
    // The same two patterns as in mayFail(). A statement excused there but not guarded here would
    // get no savepoint and would fail the step, so the two must be changed together.
    const bool guarded = statement.startsWith(QLatin1String("create unique index"))
        || statement.contains(QLatin1String(" add column "));
    // Every guarded statement reuses this one savepoint name. That works because each path below
    // that succeeds releases it before the next statement begins; on the others the caller rolls
    // the whole step back.
    if (guarded && !run(db, QStringLiteral("SAVEPOINT upgradestatement")))
        return false;
    QSqlQuery query(db);
    if (query.exec(statement))
        return !guarded || run(db, QStringLiteral("RELEASE upgradestatement"));
    // Copied before the query is finished, since the decision and the log lines below still need
    // it. Finishing the query first leaves no statement active when the savepoint is rolled back.
    const QSqlError error = query.lastError();
    query.finish();
    if (guarded && mayFail(statement, error)) {
        EkLog_Warning(
            LogModule, QStringLiteral("upgrade step %1 passes over: %2: %3").arg(step).arg(statement, error.text()));
        // ROLLBACK TO undoes the work but leaves the savepoint open, hence the RELEASE after it.
        // If SQLite has already ended the whole transaction because of the error, there is no
        // savepoint to return to; this then gives false and the step counts as failed.
        return run(db, QStringLiteral("ROLLBACK TO upgradestatement"))
            && run(db, QStringLiteral("RELEASE upgradestatement"));
    }
    EkLog_Error(LogModule, QStringLiteral("upgrade step %1 failed: %2: %3").arg(step).arg(statement, error.text()));
    return false;
}

} // namespace

// The SQL that leads from version step to step + 1, in the order it must run; nothing is executed
// here. A database that is past a step does not run it again, so editing an old case changes new
// databases only and lets the two kinds drift apart. Further changes go into a new case at the
// end, with CurrentVersion raised to match.
QStringList DatabaseSchema::stepStatements(int step)
{
    switch (step) {
    case 0:
        return stepZero();
    case 1:
        return stepOne();
    case 2:
        return { "alter table emp add column address text", "alter table emp add column email text",
            "alter table emp add column company text" };
    // An index cannot be altered, so widening its key means dropping it and making it again under
    // its name. Adding a column to a unique key cannot create duplicates, so rows that fitted the
    // old index fit the new one as well.
    case 3:
        return { "alter table phone add column orgid text", "drop index if exists  phone_index",
            "create unique index phone_index on phone(loginekid, ekid, orgid)" };
    // orgid becomes part of the key in four of the five tables; msgrecord has no unique index and
    // gets the column alone. The column has no default, so rows from before hold null in it, and
    // an "orgid = ''" condition does not match them.
    case 4:
        return { "alter table msgrecord add column orgid text", "alter table filemsg add column orgid text",
            "drop index if exists  filemsg_index",
            "create unique index filemsg_index on filemsg(loginekid, msgid, category, orgid)",
            "alter table mapmsg add column orgid text", "drop index if exists  mapmsg_index",
            "create unique index mapmsg_index on mapmsg(loginekid, msgid, category, orgid)",
            "alter table note add column orgid text", "drop index if exists  note_index",
            "create unique index note_index on note(loginekid, msgid, orgid)",
            "alter table cardmsg add column orgid text", "drop index if exists  cardmsg_index",
            "create unique index cardmsg_index on cardmsg(loginekid, msgid, category, orgid)" };
    case 5:
        return { "alter table filemsg add column filetrantype int" };
    // The column has no default, so the update gives existing rows their 0. Later inserts that
    // leave it out still store null, which is why countedRecord() accepts null here as well as 0.
    case 6:
        return { "alter table msgrecord add column nodesplay bool",
            "update msgrecord set nodesplay = 0 where nodesplay is null" };
    case 7:
        return { "alter table circlemsg add column nodisplay bool",
            "update circlemsg set nodisplay = 0 where nodisplay is null" };
    case 8:
        return { "alter table cardmsg add column deptname text" };
    case 9:
        return { createTable("userpic"), "create unique index userpic_index on userpic(orgid, ekid)" };
    case 10:
        return { "alter table circleuser add column userstat int" };
    case 11:
        return { "alter table note add column unupload int" };
    // SQLite shows the default of an added column in the existing rows too. The update therefore
    // finds something only where the column was there already and the add was passed over.
    case 12:
        return { "alter table msgrecord add column category int default 0",
            "update msgrecord set category = 0 where category is null" };
    case 13:
        return { "alter table msgrecord add column gtekidlist text" };
    case 14:
        return { createTable("crmdept"), "create unique index crmdept_index on crmdept(loginekid, orgid, deptno)",
            createTable("crmemp"), "create unique index crmemp_index on crmemp(loginekid, orgid, userid)" };
    case 15:
        return { "alter table enterprise add column crmlastdate double default 0.0" };
    case 16:
        return { "alter table fileshare add column sharepath text", "alter table fileshare add column shareekid int",
            "alter table fileshare add column user text", "alter table fileshare add column sharetype int",
            "update fileshare set sharetype = 0 where sharetype is null", createTable("filesharemsg") };
    case 17:
        return { "alter table enterprise add column filesharelastdate double default 0.0" };
    case 18:
        return { "alter table account add column orgname text" };
    case 19:
        return { "alter table msgrecord add column uuid text" };
    // Notifications stored before the column existed are marked as read; later rows that do not
    // set it hold null. foldershare starts here in its first layout, which steps 21 and 23 build
    // upon.
    case 20:
        return { "alter table notification add column read bool", "update notification set read = 1 where read is null",
            createTable(QStringLiteral("foldershare"), FirstFolderShare),
            "create unique index foldershare_index on foldershare(loginekid, orgid, shareid)",
            "alter table enterprise add column foldersharelastdate double default 0.0" };
    case 21:
        return { "alter table foldershare add column foldername text" };
    case 22:
        return { "alter table funclist add column lastdatetime double" };
    case 23:
        return stepTwentyThree();
    case 24:
        return { "alter table circle add column circlenotice text", "alter table circle add column noticetime text" };
    case 25:
        return { "alter table emp add column lastdate double", "alter table dept add column subdeptcount int" };
    case 26:
        return stepTwentySix();
    case 27:
        return { "alter table orgcrmmsgenclosure add column enclosureloadstatus int" };
    case 28:
        return createTables({ "calendar" });
    case 29:
        return createTables({ "systemnotification" });
    case 30:
        return { createTable("workinformation"), "alter table systemnotification add column packid text default null" };
    case 31:
        return { "alter table systemnotification add column caption text default null" };
    case 32:
        return { "alter table emp add column signed text default null",
            "alter table emp add column createtype int default -1" };
    case 33:
        return { "alter table systemnotification add column crmusername text" };
    case 34:
        return { createTable("diaryrefer"),
            "create unique index diaryrefer_index on diaryrefer(orgid, diaryekid, diaryid, referphone)" };
    // With a default of 1, messages stored before this step have atread set, and so has a later
    // row that does not give the column a value.
    case 35:
        return { "alter table circlemsg add column atuserlist text default null",
            "alter table circlemsg add column atread bool default 1" };
    case 36:
        return { "alter table authmsg add column orgid text" };
    case 37:
        return stepThirtySeven();
    case 38:
        return { "alter table notification add column lasttime double" };
    case 39:
        return { "alter table msgrecord add column sign int default 0",
            "alter table circlemsg add column sign int default 0" };
    // filemsg_index in its third form, after steps 1 and 4. Existing rows have imagetype 0, so one
    // message may now have a second file record that differs from the first in imagetype alone.
    case 40:
        return { "alter table filemsg add column imagetype int default 0", "drop index if exists  filemsg_index",
            "create unique index filemsg_index on filemsg(loginekid, msgid, category, orgid, imagetype)" };
    case 41:
        return { "alter table diary add column circlelist text" };
    // Empties funclist and funcicon for every account and organisation. Neither delete is guarded,
    // so a failure of one undoes the step along with the new table and columns.
    case 42:
        return { createTable("functype"),
            "create unique index functype_index on functype(loginekid, orgid, funtypecode)", "delete from funclist",
            "delete from funcicon", "alter table funclist add column ishomepage int default 0",
            "alter table funclist add column homepageorder int", "alter table funclist add column funtypecode int" };
    case 43:
        // Comments are kept per account; rows from before keep an empty account and are fetched again.
        return { "alter table diaryrefer add column loginekid text", "drop index if exists diaryrefer_index",
            "create unique index diaryrefer_index on diaryrefer(loginekid, orgid, diaryekid, diaryid, referphone)" };
    case 44:
        // A customer attachment's file on this computer (a file URL), apart from the service's
        // node, which names the file on the computer that attached it. A file attached here and
        // still waiting for its upload keeps it; its content is checked before it is sent.
        return { "alter table orgcrmmsgenclosure add column localfile text",
            "update orgcrmmsgenclosure set localfile = enclosurepath where createtype = -1 and "
            "enclosureloadstatus = 1 and ekid = loginekid and enclosurepath like 'file:%'" };
    case 45:
        // The share folder an upload goes into, kept so that a failed upload can go again to the
        // same place; null where it is not known (records from before, files of a folder upload
        // whose folders were not made yet).
        return { "alter table filesharemsg add column sharepath text" };
    // No statements is not an error to runStep(): if CurrentVersion were raised without a case
    // being added, the step would only store the next number and the database would count as
    // upgraded.
    default:
        return {};
    }
}

// SQLite gives 0 for a database that has had no version set. A failed read also returns 0, so a
// caller that acts on the number has to look at ok to tell the two apart; ok may be null when the
// difference does not matter.
int DatabaseSchema::version(QSqlDatabase db, bool *ok)
{
    QSqlQuery query(db);
    bool read = query.exec(QStringLiteral("PRAGMA user_version")) && query.next();
    // toInt() writes to read as well, so a value that is not a number counts as a failed read.
    const int value = read ? query.value(0).toInt(&read) : 0;
    if (ok)
        *ok = read;
    return read ? value : 0;
}

// Runs one step whole or not at all. It does not check that the database really is at this
// version; upgrade() sees to that by going up one number at a time.
bool DatabaseSchema::runStep(QSqlDatabase db, int step)
{
    if (step < 0 || step >= CurrentVersion)
        return false;
    // Taken before the transaction begins and held until after COMMIT or ROLLBACK, so a thread of
    // this program that waits for its turn to write waits here and not inside SQLite.
    QMutexLocker writer(&SqlConnections::writeMutex());
    // IMMEDIATE takes SQLite's write lock at once. If another connection holds it, the step fails
    // before it has changed anything, not halfway through.
    if (!run(db, QStringLiteral("BEGIN IMMEDIATE"))) {
        EkLog_Error(LogModule, QStringLiteral("upgrade step %1 cannot begin: %2").arg(step).arg(db.lastError().text()));
        return false;
    }
    QStringList statements = stepStatements(step);
    // user_version is stored in the database file and takes part in the transaction, so the tables
    // and the number change together. Step 45, for example, writes 46; if the program ends before
    // COMMIT, the file still says 45 and the step runs again in full.
    statements << QStringLiteral("PRAGMA user_version = %1").arg(step + 1);
    for (const QString &statement : qAsConst(statements)) {
        if (!runStatement(db, statement, step)) {
            // SQLite rolls back created, renamed and dropped tables like any other change, so the
            // tables are again as they were before the step, including those rebuilt by statements
            // that had succeeded.
            run(db, QStringLiteral("ROLLBACK"));
            return false;
        }
    }
    if (run(db, QStringLiteral("COMMIT")))
        return true;
    EkLog_Error(LogModule, QStringLiteral("upgrade step %1 cannot commit").arg(step));
    // A COMMIT that fails, for instance because the database is busy, can leave the transaction
    // open. Without this the connection would stay inside it and the next BEGIN would fail.
    run(db, QStringLiteral("ROLLBACK"));
    return false;
}

// Makes the non-unique indexes that speed up reading msgrecord. They name orgid, nodesplay and
// category, which steps 4, 6 and 12 add, so the database must be at version 13 or later. "if not
// exists" compares the name alone: to change an index's columns, drop the old one or choose a new
// name. The last index holds only rows with read = 0, and SQLite uses it only for queries whose
// condition implies that.
bool DatabaseSchema::ensureLookupIndexes(QSqlDatabase db)
{
    // One conversation's records in time order, with what decides whether they show: the chat
    // window, the history's count and its pages read the index alone. A message by its uuid (each
    // received one is looked up before it is stored), however long its conversation. A
    // conversation's newest record whatever its category (the conversation list, after each
    // message and delivery state), and its unread records alone: its newest unread one and their
    // count, without reading the records already read.
    const QStringList statements {
        QStringLiteral("create index if not exists msgrecord_conversation_index on msgrecord"
                       "(loginekid, orgid, ekid, category, datetime, id, msgstate, nodesplay)"),
        QStringLiteral("create index if not exists msgrecord_msgid_index on msgrecord"
                       "(loginekid, msgid, ekid, orgid, category, send)"),
        QStringLiteral("create index if not exists msgrecord_latest_index on msgrecord"
                       "(loginekid, orgid, ekid, datetime, id)"),
        QStringLiteral("create index if not exists msgrecord_unread_index on msgrecord"
                       "(loginekid, orgid, ekid, datetime, id, category, read) where read = 0"),
    };
    // There is no transaction around the loop, so each index stays once it is made. After a
    // failure the next call skips those and goes on with the rest.
    QMutexLocker writer(&SqlConnections::writeMutex());
    QSqlQuery query(db);
    for (const QString &statement : statements) {
        if (!query.exec(statement)) {
            // Only a warning, since queries give the same rows without these indexes and are
            // merely slower. The first failure ends the loop.
            EkLog_Warning(LogModule, QStringLiteral("look-up index not created: %1").arg(query.lastError().text()));
            return false;
        }
    }
    return true;
}

namespace {

// What the history of a one-to-one conversation counts: the account's category 0 records that are
// not failed (msgstate -1) nor deleted (nodesplay 2). %1 is old or new.
QString countedRecord(const char *row)
{
    // A null category or msgstate makes its comparison null, which is not true, so such a record
    // is not counted; only nodesplay has its null allowed for. The key columns must not be null
    // because countKey() compares with "=", which null does not satisfy. A record with category 0,
    // msgstate 0 and nodesplay null counts; the same one with msgstate -1 does not. arg() replaces
    // every %1 in the text, not just the first.
    return QStringLiteral("%1.category = 0 and %1.msgstate != -1 and (%1.nodesplay is null or %1.nodesplay != 2) "
                          "and %1.loginekid is not null and %1.orgid is not null and %1.ekid is not null")
        .arg(QLatin1String(row));
}

// Picks the count row of the conversation a message belongs to. The bare names are columns of
// msgrecord_history_count, the table being updated; those with the prefix belong to the message.
QString countKey(const char *row)
{
    return QStringLiteral("loginekid = %1.loginekid and orgid = %1.orgid and ekid = %1.ekid").arg(QLatin1String(row));
}

// Trigger text that counts one new record. The insert provides a row with total 0 for a
// conversation that has none, and the update then adds one: the first counted record of a
// conversation makes 0 and then 1. Both statements carry the condition, so a record that does not
// count neither creates a row nor changes one.
QString countUp()
{
    return QStringLiteral("insert or ignore into msgrecord_history_count(loginekid, orgid, ekid, total) "
                          "select new.loginekid, new.orgid, new.ekid, 0 where %1; "
                          "update msgrecord_history_count set total = total + 1 where %1 and %2; ")
        .arg(countedRecord("new"), countKey("new"));
}

// The opposite of countUp(), using the message as it was before the change. The row stays when its
// total reaches 0, so a conversation without counted records may have a row with 0 or no row at
// all, and a reader has to take both as none.
QString countDown()
{
    return QStringLiteral("update msgrecord_history_count set total = total - 1 where %1 and %2; ")
        .arg(countedRecord("old"), countKey("old"));
}

// Used for dropping the triggers and for checking that they exist. The create statements spell the
// names out again, and the check has one placeholder for each, so a change here has to be made in
// those places too.
const char *const HistoryCountTriggers[] = { "msgrecord_history_count_insert", "msgrecord_history_count_delete",
    "msgrecord_history_count_update" };

// Builds the counts from nothing. The triggers go before the table they write to. The last
// statement counts the records already stored; it names msgrecord "new" so that the triggers'
// condition can be used unchanged. It writes only to the count table, so it does not fire the
// triggers. The update trigger takes the old state away and adds the new one: nodesplay going from
// 0 to 2 gives -1, and a changed ekid moves one from one conversation to the other. Its column
// list must name every column the condition and the key read.
QStringList historyCountStatements()
{
    QStringList statements;
    for (const char *trigger : HistoryCountTriggers)
        statements << QStringLiteral("drop trigger if exists %1").arg(QLatin1String(trigger));
    statements << QStringLiteral("drop table if exists msgrecord_history_count")
               << QStringLiteral("create table msgrecord_history_count(loginekid text, orgid text, ekid text, "
                                 "total integer not null, primary key(loginekid, orgid, ekid))")
               << QStringLiteral("create trigger msgrecord_history_count_insert after insert on msgrecord begin %1end")
                      .arg(countUp())
               << QStringLiteral("create trigger msgrecord_history_count_delete after delete on msgrecord begin %1end")
                      .arg(countDown())
               << QStringLiteral("create trigger msgrecord_history_count_update after update of loginekid, orgid, "
                                 "ekid, category, msgstate, nodesplay on msgrecord begin %1%2end")
                      .arg(countDown(), countUp())
               << QStringLiteral("insert into msgrecord_history_count(loginekid, orgid, ekid, total) select "
                                 "loginekid, orgid, ekid, count(*) from msgrecord as new where %1 "
                                 "group by loginekid, orgid, ekid")
                      .arg(countedRecord("new"));
    return statements;
}

// Expects four entries in sqlite_master: the table and its three triggers. Dropping msgrecord
// removes its triggers with it, so after a rebuild of that table this gives false and the counts
// are made anew. Only names are compared: when the counting rule changes, the old triggers still
// pass this check unless a name changes too.
bool historyCountsInPlace(QSqlDatabase &db)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("select count(*) from sqlite_master where (type = 'table' and name = ?) or "
                                 "(type = 'trigger' and tbl_name = 'msgrecord' and name in (?, ?, ?))"));
    // Placeholders are filled in order, the table's name first and then the three triggers.
    query.addBindValue(QStringLiteral("msgrecord_history_count"));
    for (const char *trigger : HistoryCountTriggers)
        query.addBindValue(QLatin1String(trigger));
    return query.exec() && query.next() && query.value(0).toInt() == 1 + int(std::size(HistoryCountTriggers));
}

} // namespace

// True when the counts are in place, whether found or just made. On failure everything is rolled
// back and nothing is half built, so a later call can try again. The counting condition reads
// columns from steps 4, 6 and 12, so the upgrade has to come first.
bool DatabaseSchema::ensureHistoryCounts(QSqlDatabase db)
{
    // Held over the check as well as the building, so two threads cannot both find the counts
    // missing and build them one after the other.
    QMutexLocker writer(&SqlConnections::writeMutex());
    if (historyCountsInPlace(db))
        return true;
    // One transaction for all the statements, so no message can be stored by another connection
    // between creating the triggers and counting the existing records, where it would be counted
    // twice or not at all.
    if (!run(db, QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    const QStringList statements = historyCountStatements();
    for (const QString &statement : statements) {
        QSqlQuery query(db);
        if (!query.exec(statement)) {
            EkLog_Warning(LogModule, QStringLiteral("history counts not kept: %1").arg(query.lastError().text()));
            // Ends the failed statement before the rollback; the query itself lives until the end
            // of the loop's block.
            query.finish();
            run(db, QStringLiteral("ROLLBACK"));
            return false;
        }
    }
    if (run(db, QStringLiteral("COMMIT")))
        return true;
    run(db, QStringLiteral("ROLLBACK"));
    return false;
}

// Runs the steps the database still lacks, each in its own transaction. If step 44 fails when
// starting from 43, step 43 stays done, the file says 44 and the next call resumes there. A
// database at CurrentVersion or above enters no step and gives true, so true does not mean that
// the file is at exactly CurrentVersion.
bool DatabaseSchema::upgrade(QSqlDatabase db)
{
    bool read = false;
    const int from = version(db, &read);
    // Never taken for 0: that would run every step, rebuilds included, over existing tables.
    if (!read) {
        EkLog_Error(LogModule, QStringLiteral("database version unreadable: %1").arg(db.lastError().text()));
        return false;
    }
    // A negative version is not one of ours: left alone like a newer one.
    if (from < 0)
        return true;
    for (int step = from; step < CurrentVersion; ++step) {
        // Stops at the first failure, because later steps build on the tables and columns of
        // earlier ones.
        if (!runStep(db, step))
            return false;
    }
    return true;
}
