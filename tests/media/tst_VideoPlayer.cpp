// The video window and the finding of a video message's files: a real short film plays, the still
// picture stands in when only it was copied, and a link or a path out of the account is refused.
#include "KindsChat.h"
#include "RecordFixture.h"

#include "media/VideoFiles.h"
#include "media/VideoPlayer.h"
#include "store/StoreLayout.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMediaPlayer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Every file the fixture lays out uses this 32-character chat hash; only the "hash climbs out" row
// swaps it for "..".
const QString kHash = QStringLiteral("0123456789abcdef0123456789abcdef");
}

class TestVideoPlayer : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void findsOnlyPlainFilesInsideTheAccount_data();
    void findsOnlyPlainFilesInsideTheAccount();
    void playsARealShortFilm();
    void showsTheStillPictureOrSaysNothingIsThere_data();
    void showsTheStillPictureOrSaysNothingIsThere();
    void refusesPathsItIsHandedFromOutside_data();
    void refusesPathsItIsHandedFromOutside();
    void escapeCloses();

  private:
    // Holds both the account folder and the files beside it; QTemporaryDir removes everything when
    // the test object goes.
    QTemporaryDir m_dir;
    QString m_account;
    QString m_outside;  // a film beside the account folder
};

void TestVideoPlayer::initTestCase() {
    QVERIFY(m_dir.isValid());
    // The account folder is named by 32 'c' characters under the temporary folder.
    m_account = StoreLayout::accountPath(m_dir.path(), QString(32, QLatin1Char('c')));
    m_outside = m_dir.filePath(QStringLiteral("outside.mp4"));
    const QByteArray film = fixture::encodeShortVideo(QSize(160, 120), 2);
    // The same bytes are written outside the account and as local id 1 inside it, so a refused
    // link is refused for where it points, not for what it holds.
    fixture::writeBytes(m_outside, film);
    // 1: film and still; 2: still only; 3: nothing; 4: film is a link to a film inside the account;
    // 5: film is a link out of it; 6: the still picture is a link out of it.
    fixture::writeBytes(StoreLayout::videoPath(m_account, kHash, "1"), film);
    fixture::writePicture(StoreLayout::videoThumbnailPath(m_account, kHash, "1"), fixture::ImageFormat::Jpeg,
                          QSize(160, 120));
    fixture::writePicture(StoreLayout::videoThumbnailPath(m_account, kHash, "2"), fixture::ImageFormat::Jpeg,
                          QSize(160, 120));
    // QFile::link takes the target first and the link name second: id 4 becomes a link to id 1's
    // film, staying inside the account.
    QVERIFY(QFile::link(StoreLayout::videoPath(m_account, kHash, "1"),
                        StoreLayout::videoPath(m_account, kHash, "4")));
    // Id 5 is a link to outside.mp4, a real film out of the account.
    QVERIFY(QFile::link(m_outside, StoreLayout::videoPath(m_account, kHash, "5")));
    const QString outsidePicture = m_dir.filePath(QStringLiteral("outside.jpg"));
    fixture::writePicture(outsidePicture, fixture::ImageFormat::Jpeg, QSize(40, 30));
    // Id 6 has no film and a still that is a link to a picture outside the account.
    QVERIFY(QFile::link(outsidePicture, StoreLayout::videoThumbnailPath(m_account, kHash, "6")));
}

// Only id 1 finds a film; links never count wherever they point, and ids or hashes that climb out,
// or an empty id, find nothing.
void TestVideoPlayer::findsOnlyPlainFilesInsideTheAccount_data() {
    QTest::addColumn<QString>("localId");
    QTest::addColumn<QString>("chatHash");
    QTest::addColumn<bool>("film");
    QTest::addColumn<bool>("thumbnail");
    QTest::newRow("film and still") << "1" << kHash << true << true;
    QTest::newRow("still only") << "2" << kHash << false << true;
    QTest::newRow("nothing") << "3" << kHash << false << false;
    QTest::newRow("film is a link inside") << "4" << kHash << false << false;
    QTest::newRow("film is a link out") << "5" << kHash << false << false;
    QTest::newRow("still is a link out") << "6" << kHash << false << false;
    // A local id with parent-folder steps must not be followed out of the account.
    QTest::newRow("local id climbs out") << "../../../outside" << kHash << false << false;
    QTest::newRow("hash climbs out") << "1"
                                     << ".." << false << false;
    QTest::newRow("empty id") << "" << kHash << false << false;
}

void TestVideoPlayer::findsOnlyPlainFilesInsideTheAccount() {
    QFETCH(QString, localId);
    QFETCH(QString, chatHash);
    QFETCH(bool, film);
    QFETCH(bool, thumbnail);
    const VideoFiles files = VideoFiles::find(m_account, chatHash, localId);
    QCOMPARE(files.hasFilm(), film);
    QCOMPARE(files.hasThumbnail(), thumbnail);
    if (film)
        QCOMPARE(files.film, StoreLayout::videoPath(m_account, kHash, localId));
}

void TestVideoPlayer::playsARealShortFilm() {
    // Id 1 is the only case with a real film, so only this window gets a media player.
    VideoPlayer window(m_account, VideoFiles::find(m_account, kHash, "1"));
    window.show();
    QCOMPARE(window.showing(), VideoPlayer::Showing::Film);
    QVERIFY(window.player());
    QCOMPARE(window.noteText(), QString());
    // The backend reads the film: its length is known and it plays (or has played) to its end.
    QTRY_VERIFY_WITH_TIMEOUT(window.player()->duration() > 1500, 20000);
    QVERIFY(window.player()->duration() < 2600);
    // A short film may already have finished when polled, so EndOfMedia counts as well as a
    // position past zero.
    QTRY_VERIFY_WITH_TIMEOUT(
        window.player()->position() > 0 || window.player()->mediaStatus() == QMediaPlayer::EndOfMedia, 20000);
    QCOMPARE(window.player()->error(), QMediaPlayer::NoError);
    QCOMPARE(window.noteText(), QString());
}

void TestVideoPlayer::showsTheStillPictureOrSaysNothingIsThere_data() {
    QTest::addColumn<QString>("localId");
    // The enum goes in as an int and is compared as one.
    QTest::addColumn<int>("showing");
    QTest::addColumn<QString>("note");
    QTest::newRow("still only") << "2" << int(VideoPlayer::Showing::Thumbnail)
                                << VideoPlayer::thumbnailOnlyText();
    QTest::newRow("nothing") << "3" << int(VideoPlayer::Showing::Nothing) << VideoPlayer::nothingText();
    QTest::newRow("film is a link") << "4" << int(VideoPlayer::Showing::Nothing)
                                    << VideoPlayer::nothingText();
    QTest::newRow("still is a link out")
        << "6" << int(VideoPlayer::Showing::Nothing) << VideoPlayer::nothingText();
}

void TestVideoPlayer::showsTheStillPictureOrSaysNothingIsThere() {
    QFETCH(QString, localId);
    QFETCH(int, showing);
    QFETCH(QString, note);
    VideoPlayer window(m_account, VideoFiles::find(m_account, kHash, localId));
    window.show();
    QCOMPARE(int(window.showing()), showing);
    // No media player exists in any of these cases, since none has a film to play.
    QVERIFY(!window.player());
    QCOMPARE(window.noteText(), note);
    auto* still = window.findChild<QLabel*>(QStringLiteral("thumbnail"));
    QVERIFY(still);
    // The still label exists in every case but holds a pixmap only when the window shows the
    // thumbnail.
    QCOMPARE(!still->pixmap().isNull(), showing == int(VideoPlayer::Showing::Thumbnail));
    // Nothing to play: no play button.
    for (QPushButton* button : window.findChildren<QPushButton*>())
        QVERIFY(button->isHidden());
}

// These paths go straight into VideoFiles, skipping VideoFiles::find, so the window itself must
// refuse them.
void TestVideoPlayer::refusesPathsItIsHandedFromOutside_data() {
    QTest::addColumn<QString>("film");
    QTest::newRow("a film outside the account") << m_outside;
    QTest::newRow("a link inside to a film") << StoreLayout::videoPath(m_account, kHash, "4");
    QTest::newRow("a link out") << StoreLayout::videoPath(m_account, kHash, "5");
    // Starts inside the account folder but climbs back out through "..".
    QTest::newRow("a path that climbs out") << m_account + "Video/../../outside.mp4";
    QTest::newRow("missing") << StoreLayout::videoPath(m_account, kHash, "3");
}

void TestVideoPlayer::refusesPathsItIsHandedFromOutside() {
    QFETCH(QString, film);
    // Every row except the missing one names a file that exists, so a refusal cannot come from
    // absence alone.
    QVERIFY(QFile::exists(film) || film.endsWith(QLatin1String("3.mp4")));
    VideoFiles files;
    files.film = film;
    // The window is never shown here; what it shows is settled when it is built.
    VideoPlayer window(m_account, files);
    QCOMPARE(window.showing(), VideoPlayer::Showing::Nothing);
    QVERIFY(!window.player());
    QCOMPARE(window.noteText(), VideoPlayer::nothingText());
}

void TestVideoPlayer::escapeCloses() {
    QPointer<VideoPlayer> slot;
    // openVideoPlayer keeps the window it opens in slot.
    VideoPlayer* window = openVideoPlayer(slot, m_account, VideoFiles::find(m_account, kHash, "1"), nullptr);
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // A second call while slot is still set returns the same window, even for another message's
    // files.
    QCOMPARE(openVideoPlayer(slot, m_account, VideoFiles::find(m_account, kHash, "2"), nullptr), window);
    QTest::keyClick(window, Qt::Key_Escape);
    // slot turns null once Esc closes and deletes the window.
    QTRY_VERIFY(slot.isNull());
}

QTEST_MAIN(TestVideoPlayer)
#include "tst_VideoPlayer.moc"
