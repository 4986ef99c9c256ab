/*
 * Tests StoreLayout's path rules and the Md5Hex digest they rely on. The Md5Hex rows fix the
 * digests of ASCII, empty and non-ASCII input. accountFolderRule fixes which folder names count as
 * accounts. paths builds each file path from an account folder and a chat hash, and
 * transferStorePath appends its folder name to the given text as it stands.
 */
#include "store/Md5Hex.h"
#include "store/StoreLayout.h"

#include <QTest>

class TestStoreLayout : public QObject {
    Q_OBJECT
private slots:
    void md5Hex_data();
    void md5Hex();
    void accountFolderRule_data();
    void accountFolderRule();
    void paths();
    void transferStoreAddsNoSeparator();
};

void TestStoreLayout::md5Hex_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("digest");
    QTest::newRow("abc") << "abc" << "900150983cd24fb0d6963f7d28e17f72";
    QTest::newRow("empty") << "" << "d41d8cd98f00b204e9800998ecf8427e";
    // Every non-ASCII character hashes as '?': 张三 hashes like "??".
    QTest::newRow("chinese as question marks") << QStringLiteral("张三") << "ea03fcb8c47822bce772cf6c07d0ebbb";
    // A character outside the basic plane is two UTF-16 units, so two '?'.
    QTest::newRow("astral as two") << QStringLiteral("a\U0001F600") << "dd59fecedd4c2bf8682c6cc05f051f53";
}

void TestStoreLayout::md5Hex() {
    QFETCH(QString, text);
    QFETCH(QString, digest);
    QCOMPARE(Md5Hex(text), digest);
}

void TestStoreLayout::accountFolderRule_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("isAccount");
    // Any 32-character name counts, hex or not, except the all-zeros one.
    QTest::newRow("hex code") << "0123456789abcdef0123456789abcdef" << true;
    QTest::newRow("not hex, 32 chars") << "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz" << true;
    QTest::newRow("zero folder") << "00000000000000000000000000000000" << false;
    QTest::newRow("31 chars") << "0123456789abcdef0123456789abcde" << false;
    QTest::newRow("33 chars") << "0123456789abcdef0123456789abcdef0" << false;
    QTest::newRow("empty") << "" << false;
}

void TestStoreLayout::accountFolderRule() {
    QFETCH(QString, name);
    QFETCH(bool, isAccount);
    QCOMPARE(StoreLayout::isAccountFolderName(name), isAccount);
}

void TestStoreLayout::paths() {
    const QString account = StoreLayout::accountPath(QStringLiteral("/rec"), QStringLiteral("A"));
    // accountPath ends with a slash, so the other paths append their folders to it directly.
    QCOMPARE(account, QStringLiteral("/rec/A/"));
    const QString hash = Md5Hex(QStringLiteral("abc"));
    QCOMPARE(StoreLayout::chatTableName(QStringLiteral("abc")), QStringLiteral("Chat_") + hash);
    QCOMPARE(StoreLayout::databasePath(account), QStringLiteral("/rec/A/DB/MM.sqlite"));
    // The three picture candidates come in this order: the full file, the .dftemp one, then the
    // thumbnail.
    QCOMPARE(StoreLayout::pictureCandidates(account, hash, QStringLiteral("7")),
             QStringList({"/rec/A/Img/" + hash + "/7.pic", "/rec/A/Img/" + hash + "/7.pic.dftemp",
                          "/rec/A/Img/" + hash + "/7.pic_thum"}));
    QCOMPARE(StoreLayout::voicePath(account, hash, QStringLiteral("7")), "/rec/A/Audio/" + hash + "/7.aud");
    QCOMPARE(StoreLayout::avatarPath(account, hash), "/rec/A/Usr/" + hash + ".pic_usr");
}

void TestStoreLayout::transferStoreAddsNoSeparator() {
    // Nothing is inserted between the folder and the name, so a path without a trailing separator
    // runs straight into WxRecList.
    QCOMPARE(StoreLayout::transferStorePath(QStringLiteral("D:\\data")), QStringLiteral("D:\\dataWxRecList"));
    QCOMPARE(StoreLayout::transferStorePath(QStringLiteral("/home/u/Documents/")),
             QStringLiteral("/home/u/Documents/WxRecList"));
}

QTEST_APPLESS_MAIN(TestStoreLayout)
#include "tst_StoreLayout.moc"
