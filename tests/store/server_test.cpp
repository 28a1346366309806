#include "cli/commands.h"
#include "store/database.h"
#include "store/recordset.h"
#include "store/schema.h"
#include "store/target.h"
#include "support/testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;
using store::DatabaseConnection;
using testing_support::PgCluster;

namespace {

struct CliRun {
    int status = 0;
    QString out, err;
};

CliRun runCli(const QStringList& args) {
    CliRun r;
    QTextStream out(&r.out), err(&r.err);
    r.status = cli::Run(args, out, err);
    out.flush();
    err.flush();
    qunsetenv("VELMORA_DATABASE");
    return r;
}

int countRows(DatabaseConnection& db, const QString& table) {
    store::RecordSetGuard rs(db, u"select count(*) as[数量] from "_s + table);
    return rs.ok() ? int(db.ReadField(rs.handle(), u"数量"_s).number()) : -1;
}

QStringList sorted(QStringList list) {
    std::sort(list.begin(), list.end());
    return list;
}

// Each test gets an empty database on the binary's cluster and a password file of its own.
class ServerTest : public ::testing::Test {
public:
    void SetUp() override {
        QString why;
        cluster = testing_support::TestCluster(&why);
        if (!cluster)
            GTEST_SKIP() << "server engine not tested: " << why.toStdString();
        database = cluster->CreateEmptyDatabase(u"velmora_pw"_s);
        ASSERT_FALSE(database.isEmpty());
        ASSERT_TRUE(dir.isValid());
        passFile = QDir(dir.path()).filePath(u"pgpass"_s);
        writePassword(u"velmora-pw"_s);
        qputenv("PGPASSFILE", QFile::encodeName(passFile));
    }
    void TearDown() override {
        qunsetenv("PGPASSFILE");
        qunsetenv("VELMORA_DATABASE");
        if (cluster)
            cluster->DropDatabase(database);
    }
    void writePassword(const QString& password) {
        QFile f(passFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(u"127.0.0.1:%1:*:velmora_pw:%2\n"_s.arg(cluster->port(), password).toUtf8());
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    QString socketTarget() const { return cluster->SocketTarget(database); }

    PgCluster* cluster = nullptr;
    QString database;
    QTemporaryDir dir;
    QString passFile;
};

// ---- texts and servers that must be refused --------------------------------------------------

struct Refusal {
    const char* name;
    std::function<QString(ServerTest&)> target; // may change the password file first
    const char* message;                        // what the refusal says
};

class ServerRefusalTest : public ServerTest, public ::testing::WithParamInterface<Refusal> {};

} // namespace

TEST_P(ServerRefusalTest, OpenAndEveryCommandRefuseWithTheReason) {
    const QString target = GetParam().target(*this);
    const QString expected = QString::fromUtf8(GetParam().message);
    DatabaseConnection db;
    EXPECT_FALSE(db.Open(target, store::kDatabasePassword));
    EXPECT_FALSE(db.IsOpen());
    EXPECT_TRUE(db.LastError().contains(expected)) << db.LastError().toStdString();
    for (const QStringList& command :
         {QStringList{u"alerts"_s}, QStringList{u"search"_s, u"--by"_s, u"plate"_s, u"京"_s}}) {
        const CliRun r = runCli(command + QStringList{u"--database"_s, target});
        EXPECT_NE(r.status, 0) << command.join(u' ').toStdString();
        EXPECT_TRUE(r.err.contains(expected)) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ServerRefusalTest,
    ::testing::Values(
        Refusal{"Malformed", [](ServerTest&) { return u"host=localhost dbname='unterminated"_s; },
                "数据库连接文本无效"},
        Refusal{"PasswordInTheText",
                [](ServerTest& test) {
                    return u"postgresql://velmora_pw:velmora-pw@127.0.0.1:%1/%2"_s.arg(test.cluster->port(),
                                                                                       test.database);
                },
                "不能写口令"},
        Refusal{"BadSslMode", [](ServerTest& test) { return test.socketTarget() + u" sslmode=sometimes"_s; },
                "无法连接数据库服务器"},
        Refusal{"WrongPassword",
                [](ServerTest& test) {
                    test.writePassword(u"wrong"_s);
                    return test.cluster->TcpTarget(test.database);
                },
                "password authentication failed"},
        Refusal{"NoPassword",
                [](ServerTest& test) {
                    QFile::remove(test.passFile);
                    return test.cluster->TcpTarget(test.database);
                },
                "无法连接数据库服务器"},
        Refusal{"ClosedPort", [](ServerTest&) { return u"host=127.0.0.1 port=1 dbname=velmora"_s; },
                "无法连接数据库服务器"},
        // TEST-NET-1 is never routed: the connect timeout ends the wait.
        Refusal{"UnreachableHost", [](ServerTest&) { return u"host=192.0.2.1 connect_timeout=1 dbname=velmora"_s; },
                "无法连接数据库服务器"},
        Refusal{"NoSuchDatabase", [](ServerTest& test) { return test.cluster->SocketTarget(u"no_such_database"_s); },
                "无法连接数据库服务器"},
        Refusal{"NotOurDatabase", [](ServerTest& test) { return test.socketTarget(); }, "不是本程序的数据库"}),
    [](const ::testing::TestParamInfo<Refusal>& param) { return std::string(param.param.name); });

// ---- init -------------------------------------------------------------------------------------

TEST_F(ServerTest, InitMakesTheFilesTablesOnceAndTheProgramSignsIn) {
    // The password role, over TCP: what an office's PCs do.
    const QString target = cluster->TcpTarget(database);
    const CliRun made = runCli({u"init"_s, u"--database"_s, target});
    ASSERT_EQ(made.status, 0) << made.err.toStdString();
    EXPECT_TRUE(made.out.contains(store::kInitialOperator)) << made.out.toStdString();

    QTemporaryDir fileDir;
    const QString file = QDir(fileDir.path()).filePath(store::kDatabaseFileName);
    ASSERT_TRUE(store::CreateDatabase(file));
    DatabaseConnection server, local;
    ASSERT_TRUE(server.Open(target, store::kDatabasePassword)) << server.LastError().toStdString();
    ASSERT_TRUE(local.Open(file, store::kDatabasePassword));
    EXPECT_TRUE(server.IsServer());
    EXPECT_FALSE(local.IsServer());
    EXPECT_EQ(server.Describe(), u"127.0.0.1:%1/%2"_s.arg(cluster->port(), database));
    EXPECT_EQ(local.Describe(), QFileInfo(file).absoluteFilePath());
    // The same tables with the same columns in the same order, the images last.
    EXPECT_EQ(sorted(server.TableNames()), sorted(local.TableNames()));
    for (const QString& table : store::FixedTableNames())
        EXPECT_EQ(server.StoredColumns(table), local.StoredColumns(table)) << table.toStdString();
    // The sign-in's statement finds the initial operator with all rights; the kinds are there.
    const QString signIn = u"select count(*) as[数量] from [权限] where [用户名]='%1'and [密码]='%2'"_s.arg(
        store::kInitialOperator, store::kInitialPassword);
    for (DatabaseConnection* db : {&server, &local}) {
        store::RecordSetGuard rs(*db, signIn);
        ASSERT_TRUE(rs.ok()) << db->LastError().toStdString();
        EXPECT_EQ(db->ReadField(rs.handle(), u"数量"_s).number(), 1);
        EXPECT_EQ(countRows(*db, u"险种名称"_s), 6);
        store::RecordSetGuard rights(*db, u"select * from 权限"_s);
        ASSERT_TRUE(rights.ok());
        EXPECT_EQ(db->ReadField(rights.handle(), u"权限设置"_s).kind, store::FieldKind::YesNo);
        EXPECT_TRUE(db->ReadField(rights.handle(), u"权限设置"_s).yesNo());
    }

    // A second init finds tables and writes nothing.
    const CliRun again = runCli({u"init"_s, u"--database"_s, target});
    EXPECT_EQ(again.status, 1);
    EXPECT_TRUE(again.err.contains(u"已经有表"_s)) << again.err.toStdString();
    EXPECT_EQ(countRows(server, u"权限"_s), 1);
}

TEST_F(ServerTest, InitRefusesADatabaseWithAnyTableAndAddsNothing) {
    ASSERT_TRUE(cluster->Admin(u"CREATE TABLE payroll (id int)"_s, database));
    const CliRun r = runCli({u"init"_s, u"--database"_s, socketTarget()});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(u"已经有表（1 个）"_s)) << r.err.toStdString();
    QString error;
    // Still the one table: nothing of ours was created beside it.
    EXPECT_TRUE(cluster->Admin(u"DO $$ BEGIN IF (SELECT count(*) FROM pg_tables WHERE schemaname = 'public') <> 1 "
                               u"THEN RAISE EXCEPTION 'tables added'; END IF; END $$"_s,
                               database, &error))
        << error.toStdString();
}

TEST_F(ServerTest, SessionRunsWithAStatementTimeout) {
    ASSERT_TRUE(store::CreateServerDatabase(socketTarget()));
    DatabaseConnection db;
    ASSERT_TRUE(db.Open(socketTarget(), store::kDatabasePassword));
    store::RecordSetGuard rs(db, u"select current_setting('statement_timeout') as t"_s);
    ASSERT_TRUE(rs.ok()) << db.LastError().toStdString();
    EXPECT_EQ(db.ReadField(rs.handle(), u"t"_s).text(), u"30s"_s);
}

// ---- the session's time limits -------------------------------------------------------------------

namespace {

struct TimeLimit {
    const char* name;
    const char* limit;  // the session setting shortened for the test (the program sets 30 s and 10 s)
    bool waitsForALock; // else a statement that is slow by itself
    bool inTransaction; // the wait ends the statement, not the transaction
    const char* says;   // the operator's words at the start of the message
};

void PrintTo(const TimeLimit& t, std::ostream* os) {
    *os << t.name;
}

class ServerTimeLimitTest : public ServerTest, public ::testing::WithParamInterface<TimeLimit> {};

const QString kTouchKinds = u"update [险种名称] set [险种名称]=[险种名称]"_s;

} // namespace

TEST_P(ServerTimeLimitTest, AStatementPastTheLimitIsCancelledWithTheOperatorsWords) {
    const TimeLimit& limit = GetParam();
    ASSERT_TRUE(store::CreateServerDatabase(socketTarget()));
    DatabaseConnection db, other;
    ASSERT_TRUE(db.Open(socketTarget(), store::kDatabasePassword, store::ConnectionSharing::Private));
    ASSERT_TRUE(other.Open(socketTarget(), store::kDatabasePassword, store::ConnectionSharing::Private));
    ASSERT_TRUE(db.ExecuteStatement(QString::fromUtf8(limit.limit))) << db.LastError().toStdString();
    // Another operator's open change holds every row of the kinds.
    ASSERT_TRUE(other.BeginTransaction());
    ASSERT_TRUE(other.ExecuteStatement(kTouchKinds)) << other.LastError().toStdString();
    if (limit.inTransaction) {
        ASSERT_TRUE(db.BeginTransaction());
    }
    QElapsedTimer waited;
    waited.start();
    bool done = false;
    if (limit.waitsForALock) {
        done = db.ExecuteStatement(kTouchKinds);
    } else {
        const int h = db.OpenRecordSet(u"select pg_sleep(20) as s"_s);
        done = h != 0;
        db.CloseRecordSet(h);
    }
    const qint64 ms = waited.elapsed();
    EXPECT_FALSE(done);
    EXPECT_GE(ms, 250);
    EXPECT_LT(ms, 8000); // the limit ended it, not the sleep or the other's transaction
    EXPECT_TRUE(db.LastError().startsWith(QString::fromUtf8(limit.says))) << db.LastError().toStdString();
    EXPECT_EQ(db.LastFailure(), store::FailureKind::Busy);
    other.RollbackTransaction();
    // The connection goes on, and so does a transaction the cancelled statement was part of.
    EXPECT_TRUE(db.ExecuteStatement(kTouchKinds)) << db.LastError().toStdString();
    if (limit.inTransaction) {
        EXPECT_TRUE(db.CommitTransaction()) << db.LastError().toStdString();
    }
    EXPECT_EQ(countRows(db, u"险种名称"_s), 6);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, ServerTimeLimitTest,
    ::testing::Values(
        TimeLimit{"StatementWaitingForALock", "set statement_timeout = '300ms'", true, false, "数据库语句执行超过时限"},
        TimeLimit{"StatementWaitingInATransaction", "set statement_timeout = '300ms'", true, true,
                  "数据库语句执行超过时限"},
        TimeLimit{"SlowStatement", "set statement_timeout = '300ms'", false, false, "数据库语句执行超过时限"},
        TimeLimit{"LockWait", "set lock_timeout = '300ms'", true, false, "等待其他操作员正在修改的数据超时"}),
    [](const ::testing::TestParamInfo<TimeLimit>& param) { return std::string(param.param.name); });

// ---- a server that goes away -------------------------------------------------------------------

namespace {

// A cluster of the test's own, since it is stopped under the test.
class ServerLossTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing_support::TestCluster())
            GTEST_SKIP() << "server engine not tested: PostgreSQL server programs missing";
        own = std::make_unique<PgCluster>();
        ASSERT_TRUE(own->ok()) << own->why().toStdString();
        database = own->CreateEmptyDatabase();
        ASSERT_TRUE(store::CreateServerDatabase(own->SocketTarget(database)));
        DatabaseConnection::SetConnectionLostHandler([this](const QString& m) { told << m; });
    }
    void TearDown() override { DatabaseConnection::SetConnectionLostHandler({}); }

    std::unique_ptr<PgCluster> own;
    QString database;
    QStringList told;
};

const QString kLost = u"与数据库服务器的连接中断："_s;

} // namespace

TEST_F(ServerLossTest, StoppedMidSaveWritesNothingSaysSoAndTheNextActionWorks) {
    DatabaseConnection db;
    ASSERT_TRUE(db.Open(own->SocketTarget(database), store::kDatabasePassword));
    // The save of a new vehicle, as the archive makes it, stopped before its first row.
    ASSERT_TRUE(db.BeginTransaction());
    ASSERT_TRUE(db.ExecuteStatement(u"select * into 京L1 from yangbiao"_s)) << db.LastError().toStdString();
    ASSERT_TRUE(db.ExecuteStatement(u"Alter table 京L1  Add  Constraint  PrimaryKey  Primary  Key (编号)"_s));
    ASSERT_TRUE(db.ExecuteStatement(u"insert into [总表]([档案编号],[车牌号]) values('1','京L1')"_s));
    ASSERT_TRUE(own->Kill());
    EXPECT_FALSE(db.ExecuteWithBinaries(u"insert into 京L1([档案编号],[车主身份证信息]) values('1',?)"_s, {"jpeg"}));
    EXPECT_TRUE(db.LastError().startsWith(kLost)) << db.LastError().toStdString();
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().startsWith(kLost));
    // The rest of the transaction fails at once, the commit too: nothing is reported written.
    EXPECT_FALSE(db.ExecuteStatement(u"update 京L1 set [是否脱审]=false"_s));
    EXPECT_TRUE(db.LastError().startsWith(kLost));
    EXPECT_FALSE(db.CommitTransaction());
    db.RollbackTransaction();

    // While the server is down each action says so, at once.
    EXPECT_EQ(db.OpenRecordSet(u"select * from 总表"_s), 0);
    EXPECT_TRUE(db.LastError().startsWith(kLost)) << db.LastError().toStdString();
    const CliRun down = runCli({u"alerts"_s, u"--database"_s, own->SocketTarget(database)});
    EXPECT_EQ(down.status, 1);
    EXPECT_TRUE(down.err.contains(u"无法连接数据库服务器"_s)) << down.err.toStdString();

    ASSERT_TRUE(own->Restart());
    // The next action connects again and finds nothing of the half-made vehicle.
    EXPECT_EQ(countRows(db, u"[总表]"_s), 0) << db.LastError().toStdString();
    EXPECT_EQ(db.OpenRecordSet(u"select * from 京L1"_s), 0);
    EXPECT_FALSE(db.TableNames().contains(u"京L1"_s));
    // And the same save goes through whole.
    ASSERT_TRUE(db.BeginTransaction());
    ASSERT_TRUE(db.ExecuteStatement(u"select * into 京L1 from yangbiao"_s)) << db.LastError().toStdString();
    ASSERT_TRUE(db.ExecuteStatement(u"insert into [总表]([档案编号],[车牌号]) values('1','京L1')"_s));
    ASSERT_TRUE(db.CommitTransaction());
    EXPECT_EQ(countRows(db, u"[总表]"_s), 1);
}

TEST_F(ServerLossTest, AReadAfterARestartGoesThroughOnANewConnection) {
    DatabaseConnection db;
    ASSERT_TRUE(db.Open(own->SocketTarget(database), store::kDatabasePassword));
    EXPECT_EQ(countRows(db, u"险种名称"_s), 6);
    ASSERT_TRUE(own->Kill());
    ASSERT_TRUE(own->Restart());
    // A read changes nothing: it may run again on the new connection without a word.
    EXPECT_EQ(countRows(db, u"险种名称"_s), 6) << db.LastError().toStdString() << told.join(u"|"_s).toStdString();
    EXPECT_TRUE(told.isEmpty());
    // A write outside a transaction is not repeated: it fails once, the next one goes through.
    ASSERT_TRUE(own->Kill());
    ASSERT_TRUE(own->Restart());
    EXPECT_FALSE(db.ExecuteStatement(u"insert into [险种名称]([险种名称]) values('甲')"_s));
    EXPECT_TRUE(db.LastError().startsWith(kLost)) << db.LastError().toStdString();
    EXPECT_TRUE(db.ExecuteStatement(u"insert into [险种名称]([险种名称]) values('乙')"_s))
        << db.LastError().toStdString();
    EXPECT_EQ(countRows(db, u"险种名称"_s), 7);
}
