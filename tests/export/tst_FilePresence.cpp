// A file message's row says when its file is not in the record folder, by the rule a double-click
// opens it by: the grid's rows and an export, over a small record folder with the file present,
// missing, replaced by links that leave the folder, and named by extensions that try to climb.
#include "RecordFixture.h"

#include "browse/ChatRowTexts.h"
#include "browse/MessageKinds.h"
#include "browse/MessageModel.h"
#include "browse/MessageOpen.h"
#include "browse/MessageQuery.h"
#include "export/ChatExport.h"
#include "store/Database.h"
#include "store/Md5Hex.h"
#include "store/StoreLayout.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace fixture;

namespace {

const QString kAccount = QString(32, 'f');
const QString kFiles = QStringLiteral("wxid_files");
const QString kLinkedFolder = QStringLiteral("wxid_linked_out");  // OpenData/<hash> leads outside
const QString kMovedFolder = QStringLiteral("wxid_moved_in");     // OpenData/<hash> leads inside
const QString kMark = QStringLiteral("（文件不在记录文件夹中）");

QString fileBody(const QString& title, const QString& ext) {
    return QStringLiteral(
               "<?xml version=\"1.0\"?>\n<msg><appmsg appid=\"\" sdkver=\"0\"><title>%1</title><type>6</type>"
               "<appattach><totallen>2048</totallen><fileext>%2</fileext></appattach></appmsg></msg>")
        .arg(title, ext);
}

Message row(qint64 localId, int type, const QString& text) {
    Message m;
    m.createTime = 1'400'000'000 + localId;
    m.des = localId % 2;
    m.type = type;
    m.message = text;
    m.mesLocalId = localId;
    m.mesSvrId = localId;
    return m;
}

// The rows of kFiles: local id, title, extension as stored.
struct FileRow {
    qint64 localId;
    const char* title;
    const char* ext;
};
const FileRow kFileRows[] = {
    {10, "present.pdf", "pdf"},
    {11, "missing.docx", "docx"},
    {12, "linked.pdf", "pdf"},
    {13, "climb.x", "../../outside"},
    {14, "cleaned.pdf", "pdf/../../.."},
    {15, "folder.pdf", "pdf"},
    {16, "noext", ""},
    {17, "upper.PDF", "PDF"},
};

}  // namespace

class TestFilePresence : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void fileRows_data();
    void fileRows();
    void otherRowsUnchanged();

  private:
    // The chat's rows as the grid shows them: the app's row texts, with or without the account folder.
    QMap<qint64, QList<QVariant>> grid(const QString& userName, bool withFolder);

    QTemporaryDir m_dir;
    QTemporaryDir m_outside;
    QString m_records;
    QString m_accountPath;
    QString m_export;
    std::unique_ptr<Database> m_db;
};

void TestFilePresence::initTestCase() {
    QVERIFY(m_dir.isValid() && m_outside.isValid());
    m_records = m_dir.filePath("records");
    m_accountPath = StoreLayout::accountPath(m_records, kAccount);

    Contact files;
    files.userName = kFiles;
    files.nickName = "Files";
    files.hasChatTable = true;
    files.messages = {row(1, 1, "plain text (10 B)"),
                      row(2, 49,
                          "<msg><appmsg><title>a link</title><type>5</type><url>https://a.example/</url>"
                          "</appmsg></msg>"),
                      row(3, 3, "<img/>")};
    for (const FileRow& f : kFileRows)
        files.messages.append(row(f.localId, 49, fileBody(f.title, f.ext)));
    Contact linked;
    linked.userName = kLinkedFolder;
    linked.nickName = "Linked";
    linked.hasChatTable = true;
    linked.messages = {row(1, 49, fileBody("away.pdf", "pdf"))};
    Contact moved = linked;
    moved.userName = kMovedFolder;
    moved.nickName = "Moved";
    moved.messages = {row(1, 49, fileBody("moved.pdf", "pdf"))};
    QDir().mkpath(m_accountPath + "DB");
    createAccountDatabase(m_accountPath, {files, linked, moved});

    const QString hash = Md5Hex(kFiles);
    const auto attachment = [&](const char* localId, const char* ext) {
        return StoreLayout::attachmentPath(m_accountPath, hash, localId, ext);
    };
    writeBytes(attachment("10", "pdf"), "%PDF-1.4 present");
    const QString secret = m_outside.filePath("secret.pdf");
    writeBytes(secret, "outside the record folder");
    QVERIFY(QFile::link(secret, attachment("12", "pdf")));
    // What a reader that joined the stored extension would reach from 13.
    writeBytes(m_accountPath + "outside", "not an attachment");
    writeBytes(attachment("14", "pdf"), "%PDF-1.4 cleaned name");
    QVERIFY(QDir().mkpath(attachment("15", "pdf")));
    writeBytes(attachment("16", "dat"), "no extension: the app's .dat");
    writeBytes(attachment("17", "PDF"), "%PDF-1.4 upper case");

    // A chat folder that is a link out of the account hides even a plain file behind it; one that
    // leads to a folder inside the account holds its files.
    writeBytes(m_outside.filePath("away/1.pdf"), "away");
    QDir().mkpath(m_accountPath + "OpenData");
    const QString linkedFolder =
        QFileInfo(StoreLayout::attachmentPath(m_accountPath, Md5Hex(kLinkedFolder), "1", "pdf")).path();
    QVERIFY(QFile::link(m_outside.filePath("away"), linkedFolder));
    writeBytes(m_accountPath + "Moved/1.pdf", "moved");
    const QString movedFolder =
        QFileInfo(StoreLayout::attachmentPath(m_accountPath, Md5Hex(kMovedFolder), "1", "pdf")).path();
    QVERIFY(QFile::link(m_accountPath + "Moved", movedFolder));

    m_db = std::make_unique<Database>();
    m_db->open(StoreLayout::databasePath(m_accountPath));

    const QString target = m_dir.filePath("out/files.html");
    QDir().mkpath(m_dir.filePath("out"));
    ChatExport exporter(m_records, kAccount);
    QCOMPARE(exporter.exportChat(kFiles, ChatExport::Format::Html, target, {}), QStringList{target});
    m_export = QString::fromUtf8(readBytes(target));
    QVERIFY(!m_export.isEmpty());
}

QMap<qint64, QList<QVariant>> TestFilePresence::grid(const QString& userName, bool withFolder) {
    ChatRowTexts texts(ChatRowTexts::Contacts{}, {userName});
    if (withFolder)
        texts.setAccountPath(m_accountPath);
    const QString hash = Md5Hex(userName);
    MessageModel model;
    model.setDatabase(m_db.get());
    model.setRowText(texts.forChat(hash));
    model.open(MessageQuery::fullMessageStatement(hash));
    QMap<qint64, QList<QVariant>> rows;
    for (int r = 0; r < model.rowCount(); ++r) {
        QList<QVariant> values;
        for (int column = 0; column < model.columnCount(); ++column)
            values.append(model.value(r, column));
        values.append(model.field(r, "message"));
        rows.insert(model.value(r, MessageModel::LocalId).toLongLong(), values);
    }
    return rows;
}

void TestFilePresence::fileRows_data() {
    QTest::addColumn<QString>("userName");
    QTest::addColumn<qint64>("localId");
    QTest::addColumn<bool>("present");
    QTest::newRow("present") << kFiles << qint64(10) << true;
    QTest::newRow("missing") << kFiles << qint64(11) << false;
    QTest::newRow("symlink leaving the folder") << kFiles << qint64(12) << false;
    QTest::newRow("extension escaping the folder") << kFiles << qint64(13) << false;
    QTest::newRow("climbing extension cleaned to a present file") << kFiles << qint64(14) << true;
    QTest::newRow("a folder in the file's place") << kFiles << qint64(15) << false;
    QTest::newRow("no extension: the .dat file") << kFiles << qint64(16) << true;
    QTest::newRow("extension kept as stored") << kFiles << qint64(17) << true;
    QTest::newRow("chat folder linked out of the account") << kLinkedFolder << qint64(1) << false;
    QTest::newRow("chat folder linked inside the account") << kMovedFolder << qint64(1) << true;
}

void TestFilePresence::fileRows() {
    QFETCH(QString, userName);
    QFETCH(qint64, localId);
    QFETCH(bool, present);
    const QList<QVariant> shown = grid(userName, true).value(localId);
    QVERIFY(!shown.isEmpty());
    const QString readable = MessageKinds::displayText(49, shown.last().toString());
    QVERIFY(readable.startsWith("[文件] "));
    const QString expected = present ? readable : readable + kMark;
    QCOMPARE(shown.at(MessageModel::Content).toString(), expected);
    QCOMPARE(shown.at(MessageModel::TypeLabel).toString(), "[文件]");

    // The double-click finds the same file, or says it is missing.
    const MessageOpen open = MessageOpen::decide(
        {shown.at(MessageModel::Type), shown.at(MessageModel::Content), shown.last(), localId}, m_accountPath,
        Md5Hex(userName));
    QCOMPARE(open.kind, present ? MessageOpen::Kind::File : MessageOpen::Kind::MissingFile);

    if (userName == kFiles) {
        // The export's cell is the grid's text, whole.
        QVERIFY2(m_export.contains(">" + expected + "<"), qPrintable(expected));
        if (present)
            QVERIFY(!m_export.contains(readable + kMark));
    }
}

void TestFilePresence::otherRowsUnchanged() {
    // Only file rows change; every other value of every row is what it was without the folder.
    const QMap<qint64, QList<QVariant>> without = grid(kFiles, false);
    const QMap<qint64, QList<QVariant>> with = grid(kFiles, true);
    QCOMPARE(with.keys(), without.keys());
    int marked = 0;
    for (auto it = with.cbegin(); it != with.cend(); ++it) {
        const QList<QVariant>& before = without.value(it.key());
        for (int column = 0; column < before.size(); ++column) {
            if (column == MessageModel::Content && it.value().at(column) != before.at(column)) {
                QCOMPARE(it.value().at(column).toString(), before.at(column).toString() + kMark);
                ++marked;
                continue;
            }
            QCOMPARE(it.value().at(column), before.at(column));
        }
    }
    // 11, 12, 13 and 15 are marked; the text, link and picture rows are not.
    QCOMPARE(marked, 4);
    QCOMPARE(with.value(1).at(MessageModel::Content).toString(), "plain text (10 B)");
}

QTEST_GUILESS_MAIN(TestFilePresence)
#include "tst_FilePresence.moc"
