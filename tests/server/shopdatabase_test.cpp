#include "server/shopdatabase.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <map>

#include "server/membernumbers.h"
#include "fakeclock.h"
#include "servertestutil.h"
#include "testshop.h"

using namespace vorel;
using namespace vorel::server;
using sql::BackendKind;

namespace {

ResultSet query(sql::Backend &db, const QString &sql)
{
    ResultSet rows;
    db.execute(sql, &rows);
    return rows;
}

qint64 scalar(sql::Backend &db, const QString &sql)
{
    return query(db, sql).fieldAt(0, 0).asInt();
}

class ShopDatabaseTest : public ::testing::TestWithParam<BackendKind> {
protected:
    void SetUp() override
    {
        VOREL_REQUIRE_BACKEND(GetParam());
        if (GetParam() == BackendKind::SQLite) {
            location_ = dir_.filePath(QStringLiteral("shop.db"));
        } else {
            pg_ = std::make_unique<test::TestShop>(GetParam(), test::TestShop::Content::Empty);
            location_ = pg_->location();
        }
    }

    // The demo shop, made and opened.
    std::unique_ptr<sql::Backend> demoShop(ShopDatabase &shop)
    {
        CreateOptions demo;
        demo.demo = true;
        shop.create(demo);
        return shop.open();
    }

    FakeClock clock_{QDateTime(QDate(2026, 5, 20), QTime(14, 30, 0))};
    QTemporaryDir dir_;
    std::unique_ptr<test::TestShop> pg_;
    QString location_;
};

} // namespace

TEST_P(ShopDatabaseTest, CreationFillsTheDemoDrawsAKeyAndNeverOverwritesUnasked)
{
    ShopDatabase shop(location_, clock_);
    EXPECT_FALSE(shop.exists());
    CreateOptions demo;
    demo.demo = true;
    shop.create(demo);
    EXPECT_TRUE(shop.exists());

    auto db = shop.open();
    EXPECT_EQ(query(*db, "SELECT CK_END_DATE FROM SYS_CO").fieldAt(0, 0).asString(), "2026-05-10 00:00:00");
    EXPECT_EQ(scalar(*db, "SELECT COUNT(*) FROM SYS_USER WHERE USER_ID = '01'"), 1);
    db->execute("INSERT INTO D1005 (COL_ID, COL_NAME) VALUES ('99', '测试色')", nullptr);
    db.reset();

    try {
        shop.create(demo);
        FAIL() << "an existing shop must not be overwritten";
    } catch (const ShopDatabaseError &e) {
        EXPECT_TRUE(e.message().contains("--force")) << e.message().toStdString();
    }
    EXPECT_EQ(scalar(*shop.open(), "SELECT COUNT(*) FROM D1005 WHERE COL_ID = '99'"), 1);

    // Every shop draws its own key at creation.
    const auto secret = [&] { return query(*shop.open(), "SELECT SECRET, BDATE FROM SYS_SERVER"); };
    const ResultSet first = secret();
    ASSERT_EQ(first.totalRowCount(), 1);
    const QString key = first.fieldAt(0, 0).asString();
    EXPECT_EQ(key.size(), 64);
    EXPECT_EQ(QByteArray::fromHex(key.toLatin1()).toHex(), key.toLatin1());
    EXPECT_EQ(first.fieldAt(0, 1).asDateTime(), clock_.now());

    CreateOptions again; // schema only, replacing the demo shop
    again.force = true;
    shop.create(again);
    db = shop.open();
    EXPECT_EQ(scalar(*db, "SELECT COUNT(*) FROM SYS_USER"), 0);
    EXPECT_EQ(scalar(*db, "SELECT COUNT(*) FROM D1005"), 0);
    EXPECT_NE(secret().fieldAt(0, 0).asString(), key);
    db.reset();

    // A shop made before the server's tables were in the schema (and before the version
    // record) is named as such.
    for (const char *table : {"SYS_TILL", "SYS_NOID", "SYS_SERVER"}) {
        shop.open()->executeScript(QStringLiteral("DROP TABLE SYS_SCHEMA; DROP TABLE %1").arg(QLatin1String(table)));
        try {
            shop.open();
            ADD_FAILURE() << table;
        } catch (const ShopDatabaseError &e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(table))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains("older schema")) << e.message().toStdString();
        }
        shop.create(again);
    }
}

TEST_P(ShopDatabaseTest, GeneratedStylesAreCompleteAndCarryOn)
{
    ShopDatabase shop(location_, clock_);
    auto db = demoShop(shop);
    const qint64 demoBarcodes = scalar(*db, "SELECT COUNT(*) FROM D1809");

    const StyleFigures first = shop.addStyles(30);
    const StyleFigures second = shop.addStyles(20);
    EXPECT_EQ(first.styles, 30);
    EXPECT_EQ(scalar(*db, "SELECT COUNT(*) FROM D1800 WHERE K_ID LIKE 'GS%'"), 50);
    EXPECT_EQ(query(*db, "SELECT MAX(K_ID) FROM D1800 WHERE K_ID LIKE 'GS%'").fieldAt(0, 0).asString(), "GS0000050");
    EXPECT_EQ(scalar(*db, "SELECT COUNT(*) FROM D1801 WHERE K_ID LIKE 'GS%'"), first.units + second.units);
    EXPECT_EQ(scalar(*db, "SELECT COUNT(*) FROM D1809") - demoBarcodes, first.barcodes + second.barcodes);
    // The demo has one warehouse: one stock row per generated unit.
    EXPECT_EQ(first.stockRows, first.units);
    EXPECT_GE(first.units, 30);
    EXPECT_LE(first.units, 60);

    // The rows are the ones the generator has always written, the same on either backend
    // (a value bound or copied as the wrong type would show here).
    const std::pair<const char *, const char *> samples[] = {
        {"SELECT K_ID, CLASS_ID, WL_NAME, PYM, PP_ID, M_ID, CAST(DJ AS INTEGER), CAST(PFJ AS INTEGER), "
         "CAST(WL_YS AS INTEGER), CAST(VIPF AS INTEGER), CAST(BDATE AS VARCHAR(19)), NOTE FROM D1800 "
         "WHERE K_ID IN ('GS0000001', 'GS0000042') ORDER BY K_ID",
         "GS0000001|CS|休闲衬衫1|XXCS1|02|02|139|139|1|1|2026-05-20 00:00:00|;"
         "GS0000042|NZ|时尚牛仔裤42|SSNZK42|03|03|219|219|1|1|2026-05-20 00:00:00|"},
        {"SELECT WL_ID, K_ID, COL_ID FROM D1801 WHERE K_ID = 'GS0000042' ORDER BY WL_ID",
         "GS000004207|GS0000042|07;GS000004210|GS0000042|10"},
        {"SELECT CK_ID, WL_ID, K0, K1, K2, K3, K4, K5, K6, K7, K8, K9 FROM D1802 WHERE WL_ID = 'GS000004210'",
         "001|GS000004210|12|2|5|8|11|0|0|0|0|0"},
        {"SELECT WL_ID, K_ID, CAST(M_INDEX AS INTEGER), TM FROM D1809 WHERE WL_ID = 'GS000004207' ORDER BY TM",
         "GS000004207|GS0000042|0|2100000420605;GS000004207|GS0000042|1|2100000420612;"
         "GS000004207|GS0000042|2|2100000420629;GS000004207|GS0000042|3|2100000420636;"
         "GS000004207|GS0000042|4|2100000420643"},
    };
    for (const auto &[sql, expected] : samples) {
        const ResultSet rows = query(*db, QString::fromUtf8(sql));
        QStringList text;
        for (int r = 0; r < rows.totalRowCount(); ++r) {
            QStringList fields;
            for (int c = 0; c < rows.columnCount(); ++c)
                fields << rows.fieldAt(r, c).asString();
            text << fields.join(u'|');
        }
        EXPECT_EQ(text.join(u';'), QString::fromUtf8(expected)) << sql;
    }

    // Every barcode is a valid EAN-13 and belongs to a unit of its style, at a size its
    // size group has.
    const ResultSet codes = query(*db, "SELECT B.TM, B.WL_ID, B.K_ID, B.M_INDEX, U.K_ID, S.M_ID FROM D1809 B "
                                       "JOIN D1801 U ON U.WL_ID = B.WL_ID JOIN D1800 S ON S.K_ID = B.K_ID "
                                       "WHERE B.K_ID LIKE 'GS%'");
    ASSERT_EQ(codes.totalRowCount(), first.barcodes + second.barcodes);
    for (int r = 0; r < codes.totalRowCount(); ++r) {
        const QString tm = codes.fieldAt(r, 0).asString();
        ASSERT_EQ(tm.size(), 13) << tm.toStdString();
        int sum = 0;
        for (int i = 0; i < 12; ++i)
            sum += tm.at(i).digitValue() * (i % 2 ? 3 : 1);
        EXPECT_EQ((10 - sum % 10) % 10, tm.at(12).digitValue()) << tm.toStdString();
        EXPECT_EQ(codes.fieldAt(r, 2).asString(), codes.fieldAt(r, 4).asString());
        const QString sizeName = query(*db, QStringLiteral("SELECT M%1 FROM D1006 WHERE M_ID = '%2'")
                                                .arg(codes.fieldAt(r, 3).asInt())
                                                .arg(codes.fieldAt(r, 5).asString()))
                                     .fieldAt(0, 0)
                                     .asString();
        EXPECT_FALSE(sizeName.isEmpty()) << tm.toStdString();
    }
}

TEST_P(ShopDatabaseTest, MemberNumbersStartAboveCardsInUseAndSkipTakenOnes)
{
    ShopDatabase shop(location_, clock_);
    auto db = demoShop(shop);
    // The demo's cards are 88000001 to 88000007; a card typed by hand sits in the way.
    db->execute("INSERT INTO D702 (VIPID, VIPNAME) VALUES ('88000009', '手工卡')", nullptr);

    // A counter starts at the highest card of its length in use when it is first needed.
    const struct {
        QString code;
        int length;
        QString expected;
    } draws[] = {
        {"701", 8, "88000010"}, // above the hand-typed 88000009
        {"701", 8, "88000011"},
        {"701", 6, "000001"},   // no 6-digit cards: from 1
        {"701", 6, "000002"},
        {"702", 8, "00000001"}, // another code counts on its own and checks no cards
    };
    for (const auto &d : draws)
        EXPECT_EQ(MemberNumbers::draw(*db, d.code, d.length), d.expected) << d.code.toStdString() << "/" << d.length;

    // A card typed by hand just ahead of the counter is skipped.
    db->execute("INSERT INTO D702 (VIPID, VIPNAME) VALUES ('88000012', '手工卡2')", nullptr);
    EXPECT_EQ(MemberNumbers::draw(*db, "701", 8), "88000013");

    EXPECT_THROW(MemberNumbers::draw(*db, "701", 0), std::invalid_argument);
    EXPECT_THROW(MemberNumbers::draw(*db, "701", 19), std::invalid_argument);
    for (int i = 1; i <= 9; ++i)
        EXPECT_EQ(MemberNumbers::draw(*db, "709", 1), QString::number(i));
    EXPECT_THROW(MemberNumbers::draw(*db, "709", 1), std::range_error);
}

INSTANTIATE_TEST_SUITE_P(Backends, ShopDatabaseTest, ::testing::Values(BackendKind::SQLite, BackendKind::PostgreSQL),
                         ::testing::PrintToStringParamName());

namespace {

// The tables of a schema script with their columns in order, and whether each declares its
// key as PK_<TABLE>.
struct SchemaTable {
    QStringList columns;
    bool keyNamed = false;
};

std::map<QString, SchemaTable> tablesOf(const QString &script)
{
    static const QRegularExpression table(QStringLiteral("^CREATE TABLE (\\w+) \\((.*?)^\\);"),
                                          QRegularExpression::MultilineOption
                                              | QRegularExpression::DotMatchesEverythingOption);
    std::map<QString, SchemaTable> tables;
    auto it = table.globalMatch(script);
    while (it.hasNext()) {
        const auto m = it.next();
        SchemaTable &t = tables[m.captured(1)];
        for (const QString &line : m.captured(2).split(u'\n')) {
            const QString word = line.trimmed().section(u' ', 0, 0);
            if (word == QLatin1String("CONSTRAINT"))
                t.keyNamed |= line.contains(QStringLiteral("CONSTRAINT PK_%1 PRIMARY KEY").arg(m.captured(1)));
            else if (!word.isEmpty())
                t.columns << word;
        }
    }
    return tables;
}

} // namespace

TEST(ShopDatabaseFiles, BothSchemasMakeTheSameTablesWithNamedKeys)
{
    const auto sqlite = tablesOf(test::schemaScript(BackendKind::SQLite));
    const auto postgres = tablesOf(test::schemaScript(BackendKind::PostgreSQL));
    ASSERT_EQ(sqlite.size(), postgres.size());
    for (const auto &[name, table] : sqlite) {
        ASSERT_EQ(postgres.count(name), 1u) << name.toStdString();
        EXPECT_EQ(table.columns, postgres.at(name).columns) << name.toStdString();
        EXPECT_TRUE(table.keyNamed) << name.toStdString();
        EXPECT_TRUE(postgres.at(name).keyNamed) << name.toStdString();
    }
}

TEST(ShopDatabaseFiles, DataFolderFollowsTheEnvironment)
{
    QTemporaryDir dir;
    const QByteArray saved = qgetenv("VOREL_DATA_DIR");
    qputenv("VOREL_DATA_DIR", dir.path().toUtf8());
    EXPECT_EQ(ShopDatabase::dataDir(), QDir::cleanPath(dir.path()));
    FakeClock clock;
    ShopDatabase shop(QDir(dir.path()).filePath("shop.db"), clock);
    try {
        shop.create({});
        ADD_FAILURE() << "a missing schema file must stop the creation";
    } catch (const ShopDatabaseError &e) {
        EXPECT_TRUE(e.message().contains("shop-sqlite.sql")) << e.message().toStdString();
    }
    EXPECT_FALSE(QFile::exists(QDir(dir.path()).filePath("shop.db")));
    if (saved.isEmpty())
        qunsetenv("VOREL_DATA_DIR");
    else
        qputenv("VOREL_DATA_DIR", saved);
    EXPECT_TRUE(QFile::exists(ShopDatabase::schemaFile(BackendKind::SQLite)));
}

TEST(ShopDatabaseFiles, OpeningSomethingThatIsNoShopSaysSo)
{
    QTemporaryDir dir;
    FakeClock clock;
    const struct {
        QString location;
        const char *expected;
    } cases[] = {
        {dir.filePath("missing.db"), "no such file"},
        {dir.path(), "folder"},
    };
    for (const auto &c : cases) {
        try {
            ShopDatabase(c.location, clock).open();
            ADD_FAILURE() << c.location.toStdString();
        } catch (const ShopDatabaseError &e) {
            EXPECT_TRUE(e.message().contains(c.expected)) << e.message().toStdString();
        }
    }
    // An empty SQLite file is a database but not a shop.
    const QString empty = dir.filePath("empty.db");
    { QFile f(empty); ASSERT_TRUE(f.open(QIODevice::WriteOnly)); }
    try {
        ShopDatabase(empty, clock).open();
        ADD_FAILURE() << "an empty database is no shop";
    } catch (const ShopDatabaseError &e) {
        EXPECT_TRUE(e.message().contains("init")) << e.message().toStdString();
    }
}

TEST(ShopDatabaseFiles, PasswordsStayOutOfMessages)
{
    const struct {
        const char *location;
        const char *shown;
    } cases[] = {
        {"postgresql://shop:s3cr@t@db.local:5432/vorel", "postgresql://shop:***@db.local:5432/vorel"},
        {"postgres://shop@db.local/vorel?password=abc&sslmode=require", "postgres://shop@db.local/vorel?password=***&sslmode=require"},
        {"host=db.local dbname=vorel password='a b' user=shop", "host=db.local dbname=vorel password=*** user=shop"},
        {"postgresql://shop@db.local/vorel", "postgresql://shop@db.local/vorel"},
        {"/srv/vorel/shop.db", "/srv/vorel/shop.db"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ShopDatabase::displayLocation(c.location), c.shown) << c.location;
}
