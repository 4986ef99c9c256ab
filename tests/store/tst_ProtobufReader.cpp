/*
 * Tests ProtobufReader on protobuf wire-format blobs, then the contact decoding and the
 * display-name rule built on it. The text helper writes one length-delimited field: a key varint
 * holding the field number shifted left three bits with wire type 2, then a length varint, then
 * the payload. fields checks validity and the text of fields 1 and 3 over well-formed and broken
 * blobs, and wireTypes mixes varint, fixed-width and length-delimited fields. contactBlobs feeds
 * blobs to WcdbContact::decode, and displayNameRule checks ContactDirectory::chooseDisplayName
 * both directly and through a directory.
 */
#include "ProtobufWriter.h"
#include "store/ContactDirectory.h"
#include "store/ProtobufReader.h"
#include "store/WcdbContact.h"

#include <QTest>

namespace {

// A payload of 128 bytes or more needs a length varint longer than one byte, as the 200- and
// 20000-byte payloads below do.
QByteArray text(quint32 number, const QByteArray& payload) {
    using fixture::ProtobufWriter;
    return ProtobufWriter::varint((number << 3) | 2) + ProtobufWriter::varint(payload.size()) + payload;
}

}  // namespace

class TestProtobufReader : public QObject {
    Q_OBJECT
  private slots:
    void fields_data();
    void fields();
    void wireTypes();
    void contactBlobs_data();
    void contactBlobs();
    void displayNameRule_data();
    void displayNameRule();
};

void TestProtobufReader::fields_data() {
    QTest::addColumn<QByteArray>("blob");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("field1");
    QTest::addColumn<QString>("field3");

    const QByteArray long200(200, 'x');
    const QByteArray long20000(20000, 'y');
    QTest::newRow("fact sheet remark") << QByteArray::fromHex("0a02416c1203616c311a03426f62") << true << "Al"
                                       << "Bob";
    // A length of 200 takes two varint bytes and 20000 takes three; the field after the long
    // payload must still be found.
    QTest::newRow("two-byte length") << text(1, long200) + text(3, "z") << true << QString(long200) << "z";
    QTest::newRow("three-byte length")
        << text(3, long20000) + text(1, "a") << true << "a" << QString(long20000);
    // An empty blob is valid, and every field reads as a null QString.
    QTest::newRow("empty blob") << QByteArray() << true << QString() << QString();
    // A one-byte reader would take 0xc8 as the length 72 and cut a wrong nickname out of the bytes.
    QTest::newRow("length runs past the end")
        << text(1, long200).left(150) << false << QString() << QString();
    // Any broken encoding makes the whole reader invalid, and then even fields read before the
    // fault come back empty, as field 1 "ok" does in the rows below.
    QTest::newRow("length varint cut off") << QByteArray::fromHex("0ac8") << false << QString() << QString();
    QTest::newRow("key varint cut off")
        << text(1, "ok") + QByteArray::fromHex("8a") << false << QString() << QString();
    // A protobuf varint may not run past ten bytes, so eleven bytes invalidate the blob.
    QTest::newRow("varint of eleven bytes")
        << text(1, "ok") + QByteArray::fromHex("08ffffffffffffffffffff01") << false << QString() << QString();
    // The group wire type is rejected, not skipped.
    QTest::newRow("group wire type") << text(1, "ok") + QByteArray::fromHex("0b") << false << QString()
                                     << QString();
    // Field number zero is invalid in protobuf, so the blob is refused even though a good field 1
    // follows.
    QTest::newRow("field number zero")
        << QByteArray::fromHex("0201") + text(1, "ok") << false << QString() << QString();
    // Invalid UTF-8 empties only that field; the blob stays valid and field 3 still reads.
    QTest::newRow("not UTF-8 gives an empty field")
        << text(1, QByteArray::fromHex("ff fe 41")) + text(3, "ok") << true << QString() << "ok";
    // When a field number repeats, text() returns its last value.
    QTest::newRow("last occurrence wins") << text(1, "old") + text(1, "new") << true << "new" << QString();
}

void TestProtobufReader::fields() {
    QFETCH(QByteArray, blob);
    QFETCH(bool, valid);
    const ProtobufReader reader(blob);
    QCOMPARE(reader.isValid(), valid);
    QTEST(reader.text(1), "field1");
    QTEST(reader.text(3), "field3");
}

void TestProtobufReader::wireTypes() {
    // The fixed-width fields in the middle must be skipped by their size for field 4 to be found
    // after them.
    const QByteArray blob = QByteArray::fromHex("08ac02") + QByteArray::fromHex("1178563412f0debc9a") +
                            QByteArray::fromHex("1d78563412") + text(4, "after");
    const ProtobufReader reader(blob);
    QVERIFY(reader.isValid());
    // The multi-byte varint of field 1 reads back as 300.
    QCOMPARE(reader.varint(1), std::optional<quint64>(300));
    QCOMPARE(reader.varint(2), std::optional<quint64>());  // fixed fields are not varints
    QCOMPARE(reader.text(4), QString("after"));
    // repeated() lists every occurrence of a field, and here there is one.
    QCOMPARE(reader.repeated(4).size(), 1);
}

void TestProtobufReader::contactBlobs_data() {
    QTest::addColumn<QByteArray>("remark");
    QTest::addColumn<QByteArray>("profile");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QString>("province");
    QTest::addColumn<bool>("damaged");

    // The profile blob carries the sex that contactBlobs checks as 2, and text fields 2 to 4, with
    // the province 广东 as field 3.
    const QByteArray profile =
        QByteArray::fromHex("0802") + text(2, "CN") + text(3, "广东") + text(4, "深圳");
    const QString longNick = QString(70, QChar(0x4e2d));  // 210 bytes of UTF-8
    QTest::newRow("remark wins") << text(1, "Ann") + text(3, "Bob") << profile << "Bob"
                                 << "广东" << false;
    // A remark of spaces only falls back to the nickname.
    QTest::newRow("blank remark") << text(1, "Ann") + text(3, "  ") << profile << "Ann"
                                  << "广东" << false;
    // With the nickname empty and no remark, the user name is shown.
    QTest::newRow("empty nickname") << text(1, "") << profile << "wxid_user"
                                    << "广东" << false;
    // The 210-byte nickname needs a two-byte length and must still be read whole.
    QTest::newRow("nickname past 127 bytes")
        << text(1, longNick.toUtf8()) << profile << longNick << "广东" << false;
    // A cut remark blob marks the contact damaged and drops the name to the user name, while the
    // profile still decodes.
    QTest::newRow("damaged remark blob") << text(1, "Ann").left(3) << profile << "wxid_user"
                                         << "广东" << true;
    // Dropping the profile's last byte damages it: the province is empty, but the nickname from
    // the remark blob is still used.
    QTest::newRow("damaged profile blob")
        << text(1, "Ann") << profile.left(profile.size() - 1) << "Ann" << QString() << true;
}

void TestProtobufReader::contactBlobs() {
    QFETCH(QByteArray, remark);
    QFETCH(QByteArray, profile);
    QFETCH(QString, province);
    // Only the first and third blobs are filled: the remark blob first and the profile blob third.
    const WcdbContact contact = WcdbContact::decode("wxid_user", 3, {remark, {}, profile, {}});
    QTEST(contact.displayName(), "displayName");
    QCOMPARE(contact.province, province);
    QTEST(contact.damaged, "damaged");
    // profileText writes the province tag even when the province is empty, so the damaged-profile
    // row finds an empty element.
    QCOMPARE(contact.profileText().contains("<province>" + province + "</province>"), true);
    // Sex is checked only when the profile decoded.
    if (!province.isEmpty())
        QCOMPARE(contact.sex, QVariant(qint64(2)));
}

void TestProtobufReader::displayNameRule_data() {
    QTest::addColumn<QString>("nickName");
    QTest::addColumn<QString>("remark");
    QTest::addColumn<QString>("expected");
    QTest::newRow("remark") << "Ann"
                            << "Bob"
                            << "Bob";
    QTest::newRow("spaces only") << "Ann"
                                 << "  "
                                 << "Ann";
    // SQL's trim() removes spaces only, and the friend list statement is the rule.
    QTest::newRow("tab is not blank") << "Ann"
                                      << "\t"
                                      << "\t";
    // With neither a nickname nor a remark, the user name becomes the display name.
    QTest::newRow("nothing") << ""
                             << ""
                             << "wxid_x";
}

void TestProtobufReader::displayNameRule() {
    QFETCH(QString, nickName);
    QFETCH(QString, remark);
    QTEST(ContactDirectory::chooseDisplayName("wxid_x", nickName, remark), "expected");
    ContactDirectory directory;
    // The directory stores the name chosen by the same rule and returns it unchanged; an unknown
    // user gives a null string.
    directory.add("wxid_x", ContactDirectory::chooseDisplayName("wxid_x", nickName, remark), "<RoomData/>");
    QTEST(directory.displayName("wxid_x"), "expected");
    QCOMPARE(directory.roomData("wxid_x"), QString("<RoomData/>"));
    QCOMPARE(directory.displayName("wxid_unknown"), QString());
}

QTEST_APPLESS_MAIN(TestProtobufReader)
#include "tst_ProtobufReader.moc"
