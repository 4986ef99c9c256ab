// wxgf pictures: the header checks, decoding HEVC through libavcodec against ffmpeg's own decode,
// and the viewer showing, saving or refusing one.
#include "RecordFixture.h"
#include "media/HevcPicture.h"
#include "media/PictureBrowser.h"
#include "media/PictureDecoder.h"
#include "media/PictureViewerState.h"
#include "media/PlainPictureList.h"
#include "media/PngFile.h"
#include "media/WxgfPicture.h"
#include "store/Md5Hex.h"
#include "store/StoreLayout.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

const QString kChat = Md5Hex("wxid_friend");

QByteArray beLength(quint32 value) {
    char bytes[4];
    qToBigEndian(value, bytes);
    return QByteArray(bytes, 4);
}

// Mean absolute difference per colour channel of two pictures of one size.
double meanDifference(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            sum += qAbs(qRed(p[col]) - qRed(q[col])) + qAbs(qGreen(p[col]) - qGreen(q[col])) +
                   qAbs(qBlue(p[col]) - qBlue(q[col]));
    }
    return sum / (3.0 * x.width() * x.height());
}

}  // namespace

class TestWxgfPicture : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QByteArray m_wxgf;  // 240 x 320
    QByteArray m_hevc;

    QString write(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            return {};
        return path;
    }
    QString accountPath() const { return m_dir.filePath("acc") + "/"; }

  private slots:
    void initTestCase() {
        m_wxgf = fixture::encodeWxgf({240, 320}, 9);
        QVERIFY(WxgfPicture::isWxgf(m_wxgf));
        m_hevc = m_wxgf.mid(16 + 4);
        // What ffmpeg's libx265 writes is the Annex-B stream the layout expects after each length.
        QVERIFY(m_hevc.startsWith(QByteArray("\0\0\0\1", 4)));
        QCOMPARE(WxgfPicture::hevcStream(m_wxgf), m_hevc);
    }

    void decodesLikeFfmpeg() {
        const QImage ours = WxgfPicture::decode(m_wxgf);
        QCOMPARE(ours.size(), QSize(240, 320));
        // ffmpeg decodes the same stream on its own; our colour conversion must agree with it.
        const QString stream = write(m_dir.filePath("alone.hevc"), m_hevc);
        const QString png = m_dir.filePath("ffmpeg.png");
        QProcess ffmpeg;
        ffmpeg.start(QStandardPaths::findExecutable("ffmpeg"),
                     {"-nostdin", "-v", "error", "-i", stream, "-frames:v", "1", "-y", png});
        QVERIFY(ffmpeg.waitForFinished(60000));
        QCOMPARE(ffmpeg.exitCode(), 0);
        const QImage theirs(png);
        QCOMPARE(theirs.size(), ours.size());
        QVERIFY2(meanDifference(ours, theirs) < 2.0,
                 qPrintable(QString::number(meanDifference(ours, theirs))));
    }

    void refusedLayouts_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("layoutFits");  // whether hevcStream finds a stream at all
        const QByteArray head = m_wxgf.left(16);
        QByteArray longHeader = m_wxgf;
        longHeader[4] = char(0xF0);
        QByteArray shortHeader = m_wxgf;
        shortHeader[4] = char(3);
        QTest::newRow("header length past the end") << QByteArray("wxgf\x40\0\0\0", 8) << false;
        QTest::newRow("header length in the stream") << longHeader << false;
        QTest::newRow("header length under five") << shortHeader << false;
        QTest::newRow("partition length past the end")
            << head + beLength(m_hevc.size() + 1) + m_hevc << false;
        QTest::newRow("huge partition length") << head + beLength(0xFFFFFFF0u) + m_hevc << false;
        QTest::newRow("zero partition length") << head + beLength(0) + m_hevc << false;
        QTest::newRow("stray bytes after the partition") << m_wxgf + QByteArray("\0\0", 2) << false;
        QTest::newRow("partition without a start code")
            << head + beLength(8) + QByteArray("abcdefgh") << false;
        QTest::newRow("start code and noise")
            << head + beLength(404) + QByteArray("\0\0\0\1", 4) + QByteArray(400, '\x5a') << true;
        QTest::newRow("magic only") << QByteArray("wxgf") << false;
    }
    void refusedLayouts() {
        QFETCH(QByteArray, file);
        QFETCH(bool, layoutFits);
        QCOMPARE(!WxgfPicture::hevcStream(file).isEmpty(), layoutFits);
        QVERIFY(WxgfPicture::decode(file).isNull());
        // Through the general decoder, which goes by content, too.
        QVERIFY(PictureDecoder::decode(write(m_dir.filePath("bad.pic"), file)).isNull());
    }

    void largestPartitionIsThePicture() {
        const QByteArray small = QByteArray("\0\0\0\1", 4) + QByteArray(40, '\x11');
        const QByteArray file =
            m_wxgf.left(16) + beLength(small.size()) + small + beLength(m_hevc.size()) + m_hevc;
        QCOMPARE(WxgfPicture::hevcStream(file), m_hevc);
        QCOMPARE(WxgfPicture::decode(file).size(), QSize(240, 320));
    }

    void viewerShowsAndSavesIt() {
        write(StoreLayout::picturePath(accountPath(), kChat, "1"), m_wxgf);
        PlainPictureList list{{"1", "100"}};
        PictureViewerState state;
        PictureBrowser browser(list, state, {accountPath(), kChat, m_dir.filePath("temp")});
        QDir().mkpath(m_dir.filePath("temp"));
        browser.start("100");
        QCOMPARE(browser.outcome(), PictureFiles::Outcome::Full);
        QCOMPARE(browser.picture().size(), QSize(240, 320));
        QVERIFY(!browser.tipVisible());

        const QString saved = m_dir.filePath("saved.png");
        QVERIFY(PngFile::write(browser.picture(), saved));
        QImageReader reader(saved);
        QCOMPARE(reader.format(), QByteArray("png"));
        QCOMPARE(reader.read().size(), QSize(240, 320));
    }

    void viewerTreatsUndecodableAsNotTransferred() {
        // A full picture that does not decode, beside a good thumbnail that is never reached.
        write(StoreLayout::picturePath(accountPath(), kChat, "2"),
              m_wxgf.left(16) + beLength(m_hevc.size() + 100) + m_hevc);
        fixture::writePicture(StoreLayout::thumbnailPath(accountPath(), kChat, "2"),
                              fixture::ImageFormat::Jpeg, {60, 80});
        PlainPictureList list{{"2", "200"}};
        PictureViewerState state;
        QDir().mkpath(m_dir.filePath("temp"));
        PictureBrowser browser(list, state, {accountPath(), kChat, m_dir.filePath("temp")});
        browser.start("200");
        QCOMPARE(browser.outcome(), PictureFiles::Outcome::None);
        QVERIFY(browser.tipVisible());
        QCOMPARE(browser.tipText(), QString("该图片没有传输成功"));
        QVERIFY(browser.picture().isNull());
    }

    void pixelCeilingRefusesBeforeDecoding_data() {
        QTest::addColumn<qint64>("maxPixels");
        QTest::addColumn<bool>("decoded");
        // libavcodec weighs the coded size, which rounds the picture up to whole coding blocks.
        QTest::newRow("ceiling under the picture") << qint64(240 * 320 / 2) << false;
        QTest::newRow("ceiling over the picture") << qint64(240 * 320 * 2) << true;
    }
    void pixelCeilingRefusesBeforeDecoding() {
        QFETCH(qint64, maxPixels);
        QFETCH(bool, decoded);
        QCOMPARE(!decodeHevcPicture(m_hevc, maxPixels).isNull(), decoded);
    }
};

QTEST_GUILESS_MAIN(TestWxgfPicture)
#include "tst_WxgfPicture.moc"
