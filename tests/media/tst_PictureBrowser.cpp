/*
 * Tests PictureBrowser, which walks a list of picture messages and for each one loads the best
 * file found under the account's Img folder, setting an outcome, a picture, a tip and the enabled
 * state of the step buttons. Each test writes message files into a fresh temporary account through
 * writeMessage, builds a PlainPictureList of local id and server id pairs, and starts a browser
 * over it with a PictureViewerState. The browser writes its position and count into that state
 * object, which the test reads directly and which can outlive the browser. The last test reads the
 * same kind of pairs from a database query through ResultPictureList.
 */
#include "PictureBytes.h"
#include "RecordFixture.h"
#include "browse/MessageQuery.h"
#include "browse/PictureListModel.h"
#include "media/PictureBrowser.h"
#include "media/PictureViewerState.h"
#include "media/PlainPictureList.h"
#include "media/ResultPictureList.h"
#include "store/Database.h"
#include "store/Md5Hex.h"
#include "store/StoreLayout.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using fixture::ImageFormat;
using Outcome = PictureFiles::Outcome;

// QTest::addColumn and QFETCH need the outcome enum registered as a metatype before a data row can
// carry it.
Q_DECLARE_METATYPE(PictureFiles::Outcome)

namespace {
// Chat folder name: the MD5 hex of the friend's user name, the same user name the database test
// gives its contact, so the picture query there addresses the same chat.
const QString kChat = Md5Hex("wxid_friend");

// One picture message's files: which endings exist and what they hold.
struct Files {
    bool full = false;
    bool partial = false;
    bool thumbnail = false;
    ImageFormat format = ImageFormat::Jpeg;
    QSize size{120, 80};
};
}  // namespace

class TestPictureBrowser : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void outcomes_data();
    void outcomes();
    void shownCopyIsNamedAfterLocalId();
    void linksOutOfTheAccountAreMissing();
    void openingFindsTheClickedMessage_data();
    void openingFindsTheClickedMessage();
    void openingAtAPositionFoundByTheOpener_data();
    void openingAtAPositionFoundByTheOpener();
    void steppingToTheLastPicture();
    void steppingBackToTheFirstPicture();
    void missingPictureClearsThePreviousOne();
    void corruptPictureLeavesAnEmptyArea();
    void emptyListDoesNothing();
    void positionOutsideTheListStaysInside();
    void positionOutlivesTheBrowser();
    void unsafeLocalIdFindsNothing();
    void resultListReadsPositionsZeroAndFour();

  private:
    void writeMessage(const QString& localId, const Files& files);
    // Account root with a trailing slash, the chat, and the temporary folder where the browser
    // writes its shown copies.
    PictureBrowser::Source source() const { return {accountPath(), kChat, m_temp}; }
    QString accountPath() const { return m_root->filePath("acc") + "/"; }

    // Recreated in init, which QTest runs before every test function, so each test starts with an
    // empty account and an empty temp folder.
    std::unique_ptr<QTemporaryDir> m_root;
    QString m_temp;
};

void TestPictureBrowser::init() {
    m_root = std::make_unique<QTemporaryDir>();
    m_temp = m_root->filePath("temp");
    QDir().mkpath(m_temp);
    // Creates the chat's picture folder up front, so every test, even one that writes no file,
    // starts with it present.
    QDir().mkpath(accountPath() + "Img/" + kChat);
}

// Writes only the endings set in files, at the paths StoreLayout gives for this chat and local id.
void TestPictureBrowser::writeMessage(const QString& localId, const Files& files) {
    if (files.full)
        fixture::writePicture(StoreLayout::picturePath(accountPath(), kChat, localId), files.format,
                              files.size);
    if (files.partial)
        fixture::writePicture(StoreLayout::partialPicturePath(accountPath(), kChat, localId), files.format,
                              files.size);
    // Thumbnails are written at half the size, so a shown size tells which file was read: 120 x 80
    // means the full or partial file, 60 x 40 the thumbnail.
    if (files.thumbnail)
        fixture::writePicture(StoreLayout::thumbnailPath(accountPath(), kChat, localId), files.format,
                              files.size / 2);
}

// Rows run from the best file down: a full file wins over partial and thumbnail, a partial over a
// thumbnail, and with no file the picture is empty. Only the full case hides the tip.
void TestPictureBrowser::outcomes_data() {
    QTest::addColumn<Files>("files");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QSize>("shown");
    QTest::addColumn<bool>("tipVisible");
    QTest::addColumn<QString>("tip");
    const QSize size(120, 80);
    QTest::newRow("full jpeg in .pic")
        << Files{true, false, false, ImageFormat::Jpeg} << Outcome::Full << size << false << "";
    QTest::newRow("full gif") << Files{true, false, false, ImageFormat::Gif} << Outcome::Full << size << false
                              << "";
    QTest::newRow("full wins over the others")
        << Files{true, true, true, ImageFormat::Bmp} << Outcome::Full << size << false << "";
    QTest::newRow("partial only") << Files{false, true, false, ImageFormat::Png} << Outcome::Partial << size
                                  << true << "该图片只传输了一部分";
    QTest::newRow("partial before thumbnail") << Files{false, true, true, ImageFormat::Jpeg}
                                              << Outcome::Partial << size << true << "该图片只传输了一部分";
    QTest::newRow("thumbnail only") << Files{false, false, true, ImageFormat::Jpeg} << Outcome::Thumbnail
                                    << size / 2 << true << "该图片没有传输成功，只找到预览缩略图";
    QTest::newRow("nothing") << Files{} << Outcome::None << QSize(0, 0) << true << "该图片没有传输成功";
}

void TestPictureBrowser::outcomes() {
    QFETCH(Files, files);
    QFETCH(Outcome, outcome);
    QFETCH(QSize, shown);
    QFETCH(bool, tipVisible);
    QFETCH(QString, tip);
    // One message with local id 17 and server id 9001; start looks it up by the server id, while
    // files are named by the local id.
    writeMessage("17", files);
    PlainPictureList list({{"17", "9001"}});
    PictureViewerState state;
    PictureBrowser browser(list, state, source());
    browser.start("9001");
    QCOMPARE(browser.outcome(), outcome);
    QCOMPARE(browser.picture().size(), shown);
    QCOMPARE(browser.tipVisible(), tipVisible);
    QCOMPARE(browser.tipText(), tip);
    // Problem tips are dark red; the green used at the ends of the list appears in the stepping
    // tests.
    if (tipVisible)
        QCOMPARE(browser.tipColor(), QColor(128, 0, 0));
    // A list of one picture leaves nowhere to step to.
    QVERIFY(!browser.previousEnabled());
    QVERIFY(!browser.nextEnabled());
}

// The copy is made under the local id's name, replacing an older file, and removed once read.
void TestPictureBrowser::shownCopyIsNamedAfterLocalId() {
    writeMessage("5", {true, false, false, ImageFormat::Gif});
    // A stale file under the copy's name must neither stop the new copy from being written nor be
    // left behind.
    PictureBytes::writeFile(m_temp + "/5.png", "an older copy");
    PlainPictureList list({{"5", "50"}});
    PictureViewerState state;
    PictureBrowser browser(list, state, source());
    browser.start("50");
    QCOMPARE(browser.picture().size(), QSize(120, 80));
    // Hidden and system files are listed too, so no trace of the copy or of the older file may
    // remain.
    QVERIFY(QDir(m_temp).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty());
}

// A picture file that is a link leading out of the account folder is taken as missing, so the
// next file of the message is tried; a link that stays inside is followed.
void TestPictureBrowser::linksOutOfTheAccountAreMissing() {
    // The target lies beside the account folder, inside the temporary root, so a link to it leaves
    // the account.
    const QString outside = m_root->filePath("outside.png");
    fixture::writePicture(outside, ImageFormat::Png, {30, 20});
    QVERIFY(QFile::link(outside, StoreLayout::picturePath(accountPath(), kChat, "1")));
    // Message 1 also has a 12 x 8 thumbnail, which is shown once its linked full file is refused.
    fixture::writePicture(StoreLayout::thumbnailPath(accountPath(), kChat, "1"), ImageFormat::Jpeg, {12, 8});
    QVERIFY(QFile::link(outside, StoreLayout::picturePath(accountPath(), kChat, "2")));
    // Img/shared.png is inside the account, though outside this chat's folder, so the link to it
    // is followed.
    const QString inside = accountPath() + "Img/shared.png";
    fixture::writePicture(inside, ImageFormat::Png, {16, 16});
    QVERIFY(QFile::link(inside, StoreLayout::picturePath(accountPath(), kChat, "3")));

    PlainPictureList list({{"1", "10"}, {"2", "20"}, {"3", "30"}});
    PictureViewerState state;
    PictureBrowser browser(list, state, source());
    // Registered before the call that logs the warning; ignoreMessage also fails the test if the
    // warning never appears.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("1\\.pic leads out of the record folder"));
    browser.start("10");
    QCOMPARE(browser.outcome(), Outcome::Thumbnail);
    QCOMPARE(browser.picture().size(), QSize(12, 8));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("2\\.pic leads out of the record folder"));
    browser.next();
    // Message 2 has only the outside link and no other file, so nothing is left to try.
    QCOMPARE(browser.outcome(), Outcome::None);
    browser.next();
    QCOMPARE(browser.outcome(), Outcome::Full);
    QCOMPARE(browser.picture().size(), QSize(16, 16));
}

// serverId is what start receives, index is the position expected in state, and previous and next
// are the expected button states.
void TestPictureBrowser::openingFindsTheClickedMessage_data() {
    QTest::addColumn<QString>("serverId");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("previous");
    QTest::addColumn<bool>("next");
    QTest::newRow("first") << "100" << 0 << false << true;
    QTest::newRow("middle") << "101" << 1 << true << true;
    QTest::newRow("last") << "104" << 4 << true << false;
    // 102 sits at rows 2 and 3 while the stored position starts at 3, so landing on 2 shows that
    // the first match wins over the old position.
    QTest::newRow("repeated id takes the first row") << "102" << 2 << true << true;
}

void TestPictureBrowser::openingFindsTheClickedMessage() {
    QFETCH(QString, serverId);
    QFETCH(int, index);
    QFETCH(bool, previous);
    QFETCH(bool, next);
    for (const char* id : {"1", "2", "3", "4", "5"})
        writeMessage(id, {true});
    PlainPictureList list({{"1", "100"}, {"2", "101"}, {"3", "102"}, {"4", "102"}, {"5", "104"}});
    // PicIndex starts at 3 and PicCount at 0; start must overwrite both with the found row and the
    // list's 5.
    PictureViewerState state{3, 0};
    PictureBrowser browser(list, state, source());
    browser.start(serverId);
    QCOMPARE(state.PicIndex, index);
    QCOMPARE(state.PicCount, 5);
    QCOMPARE(browser.previousEnabled(), previous);
    QCOMPARE(browser.nextEnabled(), next);
    QCOMPARE(browser.outcome(), Outcome::Full);
}

// found is the position passed to startAt, -1 when the opener found nothing; before is the stored
// PicIndex; index is where the browser must land.
void TestPictureBrowser::openingAtAPositionFoundByTheOpener_data() {
    QTest::addColumn<int>("found");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("index");
    QTest::newRow("found") << 2 << 0 << 2;
    QTest::newRow("absent keeps the last position") << -1 << 1 << 1;
    QTest::newRow("absent at start") << -1 << 0 << 0;
    // A stored 9 and a found 7 both land on 2, the last of three rows.
    QTest::newRow("absent, last position beyond the list") << -1 << 9 << 2;
    QTest::newRow("found beyond the list") << 7 << 0 << 2;
}

void TestPictureBrowser::openingAtAPositionFoundByTheOpener() {
    QFETCH(int, found);
    QFETCH(int, before);
    QFETCH(int, index);
    for (const char* id : {"1", "2", "3"})
        writeMessage(id, {true, false, false, ImageFormat::Png, {10 * id[0] - 480, 20}});
    PlainPictureList list({{"1", "11"}, {"2", "12"}, {"3", "13"}});
    PictureViewerState state{before, 0};
    PictureBrowser browser(list, state, source());
    browser.startAt(found);
    QCOMPARE(state.PicIndex, index);
    QCOMPARE(state.PicCount, 3);
    QCOMPARE(browser.picture().width(), 10 * (index + 1));
}

void TestPictureBrowser::steppingToTheLastPicture() {
    writeMessage("1", {true, false, false, ImageFormat::Jpeg, {100, 50}});
    // Message 2 has only a thumbnail written at 100 x 50 halved, so stepping to it shows 50 x 25
    // with the thumbnail tip.
    writeMessage("2", {false, false, true, ImageFormat::Png, {100, 50}});
    writeMessage("3", {true, false, false, ImageFormat::Bmp, {30, 90}});
    PlainPictureList list({{"1", "11"}, {"2", "12"}, {"3", "13"}});
    PictureViewerState state;
    PictureBrowser browser(list, state, source());
    browser.start("11");
    QVERIFY(!browser.previousEnabled());
    QVERIFY(browser.nextEnabled());

    browser.next();
    QCOMPARE(state.PicIndex, 1);
    QCOMPARE(browser.picture().size(), QSize(50, 25));
    QCOMPARE(browser.tipText(), "该图片没有传输成功，只找到预览缩略图");
    QVERIFY(browser.previousEnabled());
    QVERIFY(browser.nextEnabled());

    // rightKey steps like next while there is a next picture; the tip of the previous row is
    // hidden again.
    browser.rightKey();
    QCOMPARE(state.PicIndex, 2);
    QCOMPARE(browser.picture().size(), QSize(30, 90));
    QVERIFY(!browser.nextEnabled());
    QVERIFY(browser.previousEnabled());
    QVERIFY(!browser.tipVisible());

    // At the last row the key keeps position and picture and shows the green end-of-list tip
    // instead.
    browser.rightKey();
    QCOMPARE(state.PicIndex, 2);
    QVERIFY(browser.tipVisible());
    QCOMPARE(browser.tipText(), "已经是最后一张了！");
    QCOMPARE(browser.tipColor(), QColor(0, 128, 0));
    QCOMPARE(browser.picture().size(), QSize(30, 90));

    // ">" is disabled there; a stray call must not read past the list.
    browser.next();
    QCOMPARE(state.PicIndex, 2);
}

void TestPictureBrowser::steppingBackToTheFirstPicture() {
    writeMessage("1", {true});
    writeMessage("2", {true});
    PlainPictureList list({{"1", "11"}, {"2", "12"}});
    PictureViewerState state;
    PictureBrowser browser(list, state, source());
    // Opening at the last of two rows enables only the back button.
    browser.start("12");
    QVERIFY(browser.previousEnabled());
    QVERIFY(!browser.nextEnabled());

    browser.leftKey();
    QCOMPARE(state.PicIndex, 0);
    QVERIFY(!browser.previousEnabled());
    QVERIFY(browser.nextEnabled());

    // A second left at row 0 stays put and shows the green first-picture tip.
    browser.leftKey();
    QCOMPARE(state.PicIndex, 0);
    QCOMPARE(browser.tipText(), "已经是第一张了！");
    QCOMPARE(browser.tipColor(), QColor(0, 128, 0));
    // previous is disabled at row 0 and must not move the position either.
    browser.previous();
    QCOMPARE(state.PicIndex, 0);

    // A step hides the green tip again.
    browser.next();
    QVERIFY(!browser.tipVisible());
    QCOMPARE(browser.tipText(), "");
}

void TestPictureBrowser::missingPictureClearsThePreviousOne() {
    writeMessage("1", {true, false, false, ImageFormat::Png, {64, 48}});
    // Message 2 is listed but no file is written for it.
    PlainPictureList list({{"1", "11"}, {"2", "12"}});
    PictureViewerState state;
    PictureBrowser browser(list, state, source());
    browser.start("11");
    const QImage first = browser.picture();
    QCOMPARE(first.size(), QSize(64, 48));

    browser.next();
    QCOMPARE(browser.outcome(), Outcome::None);
    QVERIFY(browser.picture().isNull());
    QVERIFY(browser.tipVisible());
    QCOMPARE(browser.tipText(), "该图片没有传输成功");
    QCOMPARE(browser.tipColor(), QColor(128, 0, 0));
    // No temp copy is made for a message with nothing to read.
    QVERIFY(!QFileInfo::exists(m_temp + "/2.png"));

    browser.previous();
    // Stepping back reads message 1 again and gives an equal image.
    QCOMPARE(browser.picture(), first);
}

void TestPictureBrowser::corruptPictureLeavesAnEmptyArea() {
    writeMessage("1", {true});
    // A third of a 200 x 200 JPEG becomes message 2's full file: the file exists, so the outcome
    // is Full, but its data does not decode.
    fixture::writePicture(m_root->filePath("whole.jpg"), ImageFormat::Jpeg, {200, 200});
    const QByteArray whole = PictureBytes::readFile(m_root->filePath("whole.jpg"));
    PictureBytes::writeFile(StoreLayout::picturePath(accountPath(), kChat, "2"),
                            whole.left(whole.size() / 3));
    // Message 3's thumbnail holds plain text.
    PictureBytes::writeFile(StoreLayout::thumbnailPath(accountPath(), kChat, "3"), "garbage, not a picture");
    PlainPictureList list({{"1", "11"}, {"2", "12"}, {"3", "13"}});
    PictureViewerState state;
    PictureBrowser browser(list, state, source());
    browser.start("11");
    QVERIFY(!browser.picture().isNull());

    browser.next();
    QCOMPARE(browser.outcome(), Outcome::Full);
    QVERIFY(browser.picture().isNull());
    // The tip follows the outcome, not the decode, so a Full outcome with an empty picture shows
    // no tip.
    QVERIFY(!browser.tipVisible());

    browser.next();
    QCOMPARE(browser.outcome(), Outcome::Thumbnail);
    QVERIFY(browser.picture().isNull());
    QCOMPARE(browser.tipText(), "该图片没有传输成功，只找到预览缩略图");
}

void TestPictureBrowser::emptyListDoesNothing() {
    PlainPictureList list;
    // A stored position of 4 with a count of 9, left from an earlier list, must survive untouched
    // when the list is empty.
    PictureViewerState state{4, 9};
    PictureBrowser browser(list, state, source());
    browser.start("1");
    QVERIFY(!browser.previousEnabled());
    QVERIFY(!browser.nextEnabled());
    browser.next();
    browser.previous();
    browser.leftKey();
    browser.rightKey();
    QCOMPARE(state.PicIndex, 4);
    QVERIFY(!browser.tipVisible());
    QVERIFY(browser.picture().isNull());
    // Not even a temp copy is attempted for an empty list.
    QVERIFY(QDir(m_temp).isEmpty());
}

void TestPictureBrowser::positionOutsideTheListStaysInside() {
    writeMessage("1", {true});
    writeMessage("2", {true, false, false, ImageFormat::Png, {33, 44}});
    PlainPictureList list({{"1", "11"}, {"2", "12"}});
    // Left from a longer list of an earlier load; the clicked message is not in this one.
    PictureViewerState state{7, 8};
    PictureBrowser browser(list, state, source());
    // 999 is not listed, so the stored 7 is clamped to the last row, 1, and the count is reset to
    // the list's 2.
    browser.start("999");
    QCOMPARE(state.PicIndex, 1);
    QCOMPARE(state.PicCount, 2);
    QCOMPARE(browser.picture().size(), QSize(33, 44));
    QVERIFY(!browser.nextEnabled());
    // At the last row the key cannot push the position past the list.
    browser.rightKey();
    QCOMPARE(state.PicIndex, 1);
}

void TestPictureBrowser::positionOutlivesTheBrowser() {
    for (const char* id : {"1", "2", "3"})
        writeMessage(id, {true});
    PlainPictureList list({{"1", "11"}, {"2", "12"}, {"3", "13"}});
    PictureViewerState state;
    {
        PictureBrowser browser(list, state, source());
        browser.start("11");
        browser.next();
    }
    QCOMPARE(state.PicIndex, 1);
    PictureBrowser again(list, state, source());
    // An unknown id falls back to the stored position 1, the middle of three rows, so both buttons
    // are enabled.
    again.start("not in the list");
    QCOMPARE(state.PicIndex, 1);
    QVERIFY(again.previousEnabled());
    QVERIFY(again.nextEnabled());
}

void TestPictureBrowser::unsafeLocalIdFindsNothing() {
    // A file one folder up that a crafted id would reach.
    fixture::writePicture(accountPath() + "Img/x.pic", ImageFormat::Png, {10, 10});
    // The local id contains a step up a folder; it must give None even though the file it would
    // reach exists.
    PlainPictureList list({{"../x", "1"}});
    PictureViewerState state;
    PictureBrowser browser(list, state, source());
    browser.start("1");
    QCOMPARE(browser.outcome(), Outcome::None);
    QVERIFY(browser.picture().isNull());
    // isSafeLocalId refuses a parent step and a backslash and accepts a plain number.
    QVERIFY(!PictureFiles::isSafeLocalId(".."));
    QVERIFY(!PictureFiles::isSafeLocalId("a\\b"));
    QVERIFY(PictureFiles::isSafeLocalId("1234"));
}

void TestPictureBrowser::resultListReadsPositionsZeroAndFour() {
    // A separate account folder, so the database fixture does not mix with the picture files under
    // source().
    const QString accPath = m_root->filePath("store") + "/";
    fixture::Contact friendRow;
    friendRow.userName = "wxid_friend";
    friendRow.nickName = "Friend";
    friendRow.hasChatTable = true;
    // Of the 600 messages, the 200 rows the list counts are those with i % 3 == 0, the ones given
    // 3 in the third field; server ids run 5000 + i.
    for (int i = 0; i < 600; ++i)
        friendRow.messages.append({1370000000 + i, i % 2, i % 3 == 0 ? 3 : 1, "m", 0, 5000 + i});
    fixture::createAccountDatabase(accPath, {friendRow});

    Database db;
    db.open(StoreLayout::databasePath(accPath));
    PictureListModel model;
    model.setDatabase(&db);
    model.open(MessageQuery::fullPictureStatement(kChat));

    ResultPictureList list(&model);
    QCOMPARE(list.count(), 200);
    // Local ids run one above i: row 0 is i = 0 with local id 1, row 199 is i = 597 with local id
    // 598.
    QCOMPARE(list.localId(0), "1");
    QCOMPARE(list.serverId(0), "5000");
    QCOMPARE(list.localId(199), "598");
    QCOMPARE(list.serverId(199), "5597");
    // Positions outside 0 to 199 read as empty strings for both ids.
    QCOMPARE(list.localId(200), "");
    QCOMPARE(list.serverId(-1), "");
    QCOMPARE(list.findServerId("5597"), 199);
    // 5003 is i = 3, the second picture row; 5001 is i = 1, not a picture row, so it is not found.
    QCOMPARE(list.findServerId("5003"), 1);
    QCOMPARE(list.findServerId("5001"), -1);

    // Without a model the list counts zero and finds nothing.
    ResultPictureList gone(nullptr);
    QCOMPARE(gone.count(), 0);
    QCOMPARE(gone.findServerId("5000"), -1);
}

QTEST_GUILESS_MAIN(TestPictureBrowser)
#include "tst_PictureBrowser.moc"
