// The vorel-server program itself: init, exec and serve, run as a separate process.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <future>
#include <sqlite3.h>

#include "server/serverconfig.h"
#include "server/shopschema.h"
#include "servertestutil.h"
#include "testshop.h"

using namespace vorel;

namespace {

struct ProgramRun {
    int exitCode = -1;
    QString out;
    QString err;
};

ProgramRun runServer(const QStringList &arguments)
{
    QProcess p;
    p.start(QStringLiteral(VOREL_SERVER_EXE), arguments);
    ProgramRun r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("did not finish");
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Starts `vorel-server serve ARGUMENTS` and waits for the ports it took; port 0 when it did
// not say. What it wrote to stderr is left in `err`.
RemoteServer startServe(QProcess &server, const QStringList &arguments, QString &err)
{
    server.start(QStringLiteral(VOREL_SERVER_EXE), QStringList{"serve"} + arguments);
    const QRegularExpression ready("port (\\d+) \\(connection\\) and (\\d+) \\(messages\\)");
    QRegularExpressionMatch m;
    for (int i = 0; i < 100 && !m.hasMatch(); ++i) {
        server.waitForReadyRead(100);
        err += QString::fromUtf8(server.readAllStandardError());
        m = ready.match(err);
    }
    return m.hasMatch() ? RemoteServer{"127.0.0.1", m.captured(1).toInt(), m.captured(2).toInt(), false, {}}
                        : RemoteServer{"127.0.0.1", 0, 0, false, {}};
}

class ServerCliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shop_ = dir_.filePath("shop.db");
        const ProgramRun init = runServer({"init", "--db", shop_, "--demo"});
        ASSERT_EQ(init.exitCode, 0) << init.err.toStdString();
    }

    QTemporaryDir dir_;
    QString shop_;
};

} // namespace

// How values are printed is the corpus's to check (tests/corpus runs every batch through the
// same text output); here the program's exit codes, refusals and the batch file.
TEST_F(ServerCliTest, ExecPrintsTheReplyThenTabSeparatedRows)
{
    ASSERT_EQ(runServer({"exec", "--db", shop_, "INSERT INTO D1005 (COL_ID, COL_NAME, S) VALUES ('90', '月光白', NULL)"}).exitCode, 0);
    const struct {
        const char *what;
        QString sql;
        int exitCode;
        QStringList lines;
    } cases[] = {
        {"rows, a null as an empty field",
         "SELECT COL_ID, COL_NAME, S FROM D1005 WHERE COL_ID IN ('01', '90') ORDER BY COL_ID",
         0,
         {"Y", "COL_ID\tCOL_NAME\tS", "01\t黑色\t黑", "90\t月光白\t"}},
        {"a refusal", "INSERT INTO D1005 (COL_ID, COL_NAME) VALUES ('90', 'x')", 1, {}},
        {"a guard", "IF EXISTS (SELECT 1 FROM D1005 WHERE COL_ID='90') RAISERROR('颜色已存在!', 16, 1)", 1,
         {"颜色已存在!"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramRun r = runServer({"exec", "--db", shop_, c.sql});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        QStringList lines = r.out.split('\n');
        ASSERT_EQ(lines.takeLast(), ""); // every line ends with a line break
        if (c.lines.isEmpty()) {
            ASSERT_EQ(lines.size(), 1);
            EXPECT_TRUE(lines[0].contains("PK_D1005")) << lines[0].toStdString();
        } else {
            EXPECT_EQ(lines, c.lines);
        }
    }

    QFile batch(dir_.filePath("batch.sql"));
    ASSERT_TRUE(batch.open(QIODevice::WriteOnly));
    batch.write("UPDATE D1005 SET COL_NAME = '银白' WHERE COL_ID = '90';\nSELECT COL_NAME FROM D1005 WHERE COL_ID = '90'\n");
    batch.close();
    const ProgramRun fromFile = runServer({"exec", "--db", shop_, "--file", batch.fileName()});
    EXPECT_EQ(fromFile.exitCode, 0);
    EXPECT_EQ(fromFile.out, "Y\nCOL_NAME\n银白\n");
}

TEST_F(ServerCliTest, WrongUseAndMissingDatabasesAreReported)
{
    const struct {
        QStringList arguments;
        int exitCode;
        const char *message;
    } cases[] = {
        {{"init", "--db", "SHOP"}, 1, "--force"},
        {{"exec", "--db", "MISSING", "SELECT 1"}, 1, "no such file"},
        {{"serve", "--db", "EMPTYDIR", "--port", "0", "--msg-port", "0"}, 1, "folder"},
        {{"launch", "--db", "SHOP"}, 2, "unknown command"},
        {{"exec", "SELECT 1"}, 2, "--db"},
        {{"exec", "--db", "SHOP"}, 2, "SQL"},
        {{"serve", "--db", "SHOP", "--port", "http"}, 2, "--port"},
        {{"init", "--db", "SHOP", "--styles", "many"}, 2, "--styles"},
        {{"serve", "--db", "SHOP", "--log-level", "loud"}, 2, "--log-level"},
        {{"serve", "--config", "MISSING"}, 2, "cannot read"},
        {{"backup", "--db", "SHOP"}, 2, "--to"},
        {{"restore", "--db", "SHOP"}, 2, "--from"},
    };
    for (const auto &c : cases) {
        QStringList args = c.arguments;
        args.replaceInStrings("SHOP", shop_).replaceInStrings("MISSING", dir_.filePath("missing.db")).replaceInStrings("EMPTYDIR", dir_.path());
        const ProgramRun r = runServer(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << args.join(' ').toStdString() << ": " << r.err.toStdString();
    }
    EXPECT_FALSE(QFile::exists(dir_.filePath("missing.db")));

    const ProgramRun forced = runServer({"init", "--db", shop_, "--force", "--styles", "5"});
    EXPECT_EQ(forced.exitCode, 0) << forced.err.toStdString();
    EXPECT_TRUE(forced.err.contains("added 5 styles")) << forced.err.toStdString();
    const ProgramRun count = runServer({"exec", "--db", shop_, "SELECT COUNT(*) AS N FROM D1800"});
    EXPECT_EQ(count.out, "Y\nN\n5\n"); // no demo this time
}

TEST_F(ServerCliTest, InitUpgradesAnOlderShopAndABackupGoesBackInPlace)
{
    const test::TestShop old(sql::BackendKind::SQLite, test::TestShop::Content::DemoVersionOne);
    const ProgramRun upgraded = runServer({"init", "--db", old.location()});
    EXPECT_EQ(upgraded.exitCode, 0);
    EXPECT_TRUE(upgraded.err.contains(QStringLiteral("from schema version 1 to %1").arg(server::ShopSchema::CurrentVersion)))
        << upgraded.err.toStdString();
    const QString copy = dir_.filePath("copy.db");
    EXPECT_EQ(runServer({"backup", "--db", old.location(), "--to", copy}).exitCode, 0);
    const ProgramRun restored = runServer({"restore", "--from", copy, "--db", shop_});
    EXPECT_EQ(restored.exitCode, 0);
    EXPECT_TRUE(restored.err.contains("the replaced database is kept as " + shop_ + ".replaced-")) << restored.err.toStdString();
}

TEST(ServerConfig, LinesBecomeTheLongOptionsTheyName)
{
    const QList<QCommandLineOption> known{{"db", "", "location"}, {"port", "", "port"}, {"tls-cert", "", "file"},
                                          {"demo", ""}, {"force", ""}, {"config", "", "file"}};
    const struct {
        const char *text;
        QStringList arguments;
        const char *error;
    } cases[] = {
        {"# shop\n\n; old\n  db = /var/lib/vorel/shop.db \nport=8601\n", {"--db=/var/lib/vorel/shop.db", "--port=8601"}, ""},
        {"db = postgresql://pos:a#b=c@10.0.0.2/shop", {"--db=postgresql://pos:a#b=c@10.0.0.2/shop"}, ""},
        {"demo = Yes\nforce = off\ntls-cert =\n", {"--demo"}, ""},
        {"db = a\ncolour = red\n", {}, "line 2: unknown option \"colour\""},
        {"config = other.conf", {}, "line 1: unknown option \"config\""},
        {"port 8601", {}, "line 1: expected \"option = value\""},
        {"demo = maybe", {}, "line 1: \"demo\" is a switch"},
        {"db = a\n\ndb = b", {}, "line 3: \"db\" is already set on line 1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const server::ConfigArguments got = server::configArguments(QString::fromUtf8(c.text), known);
        EXPECT_EQ(got.arguments, c.arguments);
        EXPECT_EQ(got.error.left(static_cast<qsizetype>(strlen(c.error))), QString::fromUtf8(c.error));
        EXPECT_EQ(got.error.isEmpty(), *c.error == 0);
    }
}

// The service as installed: options from its file, the command line over them, a log of
// refusals only, and a stop on SIGTERM that lets the call in hand finish first.
TEST_F(ServerCliTest, ServeFromItsFileFinishesTheCallInHandOnSigterm)
{
    QFile conf(dir_.filePath("server.conf"));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write(("db = " + shop_ + "\nhost = 127.0.0.1\nport = 1\nmsg-port = 0\nthreads = 2\nlog-level = warning\n").toUtf8());
    conf.close();
    QProcess server;
    QString err;
    const RemoteServer address = startServe(server, {"--config", conf.fileName(), "--port", "0"}, err);
    ASSERT_NE(address.port, 0) << err.toStdString();
    EXPECT_NE(address.port, 1) << "the command line wins over the file";
    RemoteShopService till(address, 10);
    ASSERT_EQ(till.thrGetLogin(test::loginOf("01")).rows.totalRowCount(), 1);
    RemoteShopService stranger(address, 10);
    EXPECT_EQ(stranger.thrGetLogin(LoginRequest{"01", test::md5("wrong"), "vorel", "CL"}).rows.totalRowCount(), 0);

    // Another writer holds the shop, so the till's batch waits inside the server.
    sqlite3 *raw = nullptr;
    ASSERT_EQ(sqlite3_open(shop_.toUtf8().constData(), &raw), SQLITE_OK);
    const std::unique_ptr<sqlite3, decltype(&sqlite3_close)> holder(raw, &sqlite3_close);
    ASSERT_EQ(sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    auto reply = std::async(std::launch::async, [&till] {
        return till.posExecSql(opcode::Plain, {}, {}, "UPDATE D701 SET POSTOP = '沃雷服饰' WHERE ZD_ID = '001'", 3);
    });
    QThread::msleep(1000);
    server.terminate(); // SIGTERM
    EXPECT_FALSE(server.waitForFinished(500)) << "stopped with a call in hand";
    ASSERT_EQ(sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(reply.get(), ReplyOk);
    ASSERT_TRUE(server.waitForFinished(10000));
    EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.exitCode(), 0);
    err += QString::fromUtf8(server.readAllStandardError());
    EXPECT_EQ(runServer({"exec", "--db", shop_, "SELECT POSTOP FROM D701 WHERE ZD_ID = '001'"}).out, "Y\nPOSTOP\n沃雷服饰\n");

    const QStringList requests = err.split('\n').filter(" op=");
    ASSERT_EQ(requests.size(), 1) << err.toStdString();
    EXPECT_TRUE(requests[0].contains("user=01 op=login")) << err.toStdString();
    EXPECT_TRUE(err.contains("stopped")) << err.toStdString();
}

// A shop without a certificate authority of its own: init makes a self-signed certificate
// that the service serves and a till trusts by that one file; a till that trusts only the
// system's authorities gets nothing, and a second init never replaces the key.
TEST_F(ServerCliTest, InitMakesASelfSignedCertificateThatOnlyTheShopsTillsTrust)
{
    const QString tls = dir_.filePath("tls");
    const ProgramRun made = runServer({"init", "--db", shop_, "--make-cert", tls, "--cert-names", "localhost,127.0.0.1"});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    EXPECT_EQ(QFile::permissions(tls + "/server.key") & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());
    const QByteArray key = [&] {
        QFile f(tls + "/server.key");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    EXPECT_EQ(runServer({"init", "--db", shop_, "--make-cert", tls}).exitCode, 1);
    QFile again(tls + "/server.key");
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), key);

    QProcess server;
    QString err;
    RemoteServer address = startServe(
        server, {"--db", shop_, "--host", "127.0.0.1", "--port", "0", "--msg-port", "0", "--tls-cert",
                 tls + "/server.crt", "--tls-key", tls + "/server.key"},
        err);
    ASSERT_NE(address.port, 0) << err.toStdString();
    address.tls = true;
    RemoteShopService stranger(address, 5);
    EXPECT_EQ(stranger.thrGetLogin(test::loginOf("01")).rows.totalRowCount(), 0);
    address.caCertificate = tls + "/server.crt";
    RemoteShopService till(address, 5);
    EXPECT_EQ(till.thrGetLogin(test::loginOf("01")).rows.totalRowCount(), 1);
    server.terminate();
    EXPECT_TRUE(server.waitForFinished(10000));
}
